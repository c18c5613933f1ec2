/*
 * Builds the two services behind this computer's own captures: the copies stored as records, and
 * the local session engine that saves through them. Collaborators are handed over as objects at
 * creation, while the alias, the certificate hash and the settings are passed as functions, so a
 * later change is seen at the next call.
 */
#include "wiring/LocalSessionProviders.h"

#include "captures/records/RecordsProviders.h"
#include "captures/storage/StorageMargins.h"
#include "core/PersistenceService.h"
#include "core/SettingsNotifier.h"
#include "net/identity/SecurityContextNotifier.h"
#include "wiring/WebcamSessionProviders.h"

const Provider<LocalCaptureCopies> localCaptureCopiesProvider{
    "localCaptureCopiesProvider", [](Container& container) {
        // The deviceAlias function keeps this reference, so the persistence service must outlive
        // the copies. The temporary directory, by contrast, is taken once here.
        const PersistenceService& persistence = container.read(persistenceProvider);
        return std::make_shared<LocalCaptureCopies>(LocalCaptureCopies::Dependencies{
            .records = container.read(recordsProvider),
            .margins = container.read(storageMarginsProvider),
            .transfers = container.read(artifactTransferProvider),
            .captureTempDirectory = persistence.captureTempDirectory(),
            .deviceAlias = [&persistence] { return readDeviceAlias(persistence); },
            .ownFingerprint =
                [in = &container] { return in->read(securityContextProvider).state().certificateHash; }});
    }};

const Provider<LocalSessionEngine> localSessionProvider{
    "localSessionProvider", [](Container& container) {
        const SettingsNotifier& settings = container.read(settingsProvider);
        return std::make_shared<LocalSessionEngine>(
            LocalSessionEngine::Dependencies{.engine = container.read(webcamSessionProvider),
                                             .records = container.read(localCaptureCopiesProvider),
                                             .settings = [&settings] { return settings.state(); }});
    }};
