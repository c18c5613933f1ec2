/*
 * Answers the server's questions about identity, name and port from the current state of the
 * security context and the settings.
 */
#include "wiring/ServerWiring.h"

#include "core/Container.h"
#include "core/SettingsNotifier.h"
#include "net/identity/DeviceName.h"
#include "net/identity/SecurityContextNotifier.h"
#include "net/identity/TlsIdentity.h"

std::pair<QSslCertificate, QSslKey> ServerWiring::identity() const {
    const TlsIdentity tls = TlsIdentity::fromContext(in_->read(securityContextProvider).state());
    return std::pair(tls.certificate, tls.privateKey);
}

QString ServerWiring::defaultDeviceName() const {
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::defaultDeviceName();
}

std::pair<QString, int> ServerWiring::settings() const {
    const SettingsState& settings = in_->read(settingsProvider).state();
    return std::pair(settings.deviceName, settings.port);
}
