/*
 * Picks a message in a fixed order: no code, the offline code, the table of known codes, and last
 * a general text that quotes the code.
 */
#include "ui/devices/SessionErrorText.h"

#include "core/ControlCharacters.h"
#include "i18n/Translations.h"

#include <QHash>

QString sessionErrorText(const std::optional<QString>& code, const QString& name) {
    if (!code)
        return text(TextKey::liveSessionEnded);
    // Built once, at the first call. It holds keys and not finished texts, so a later change of
    // language still takes effect. Codes may share a message: "webcam-busy" and "camera-in-use"
    // both give errorWebcamBusy.
    static const QHash<QString, TextKey> messages{
        {QStringLiteral("unpaired-devices"), TextKey::errorNotPaired},
        {QStringLiteral("connection-failed"), TextKey::errorCouldNotConnect},
        {QStringLiteral("connection-timeout"), TextKey::errorCouldNotConnect},
        {QStringLiteral("connection-untrusted"), TextKey::errorIdentityNotVerified},
        {QStringLiteral("connection-lost"), TextKey::errorConnectionNotRestored},
        {QStringLiteral("session-start-failed"), TextKey::errorSessionStartFailed},
        {QStringLiteral("session-not-ready"), TextKey::errorSessionStartFailed},
        {QStringLiteral("capture-device-required"), TextKey::errorNotAWebcamHost},
        {QStringLiteral("camera-permission-denied"), TextKey::errorCameraAccessDisabled},
        {QStringLiteral("view-webcam-not-allowed"), TextKey::errorViewWebcamNotAllowed},
        {QStringLiteral("webcam-busy"), TextKey::errorWebcamBusy},
        {QStringLiteral("camera-in-use"), TextKey::errorWebcamBusy},
        {QStringLiteral("camera-unavailable"), TextKey::errorWebcamUnavailable},
        {QStringLiteral("camera-disconnected"), TextKey::errorWebcamUnavailable},
        {QStringLiteral("ice-failed"), TextKey::errorPreviewConnectionFailed},
        {QStringLiteral("preview-negotiation-failed"), TextKey::errorPreviewConnectionFailed},
    };
    // Kept out of the table because its message needs the device's name, which the table's texts
    // are not given.
    if (*code == QLatin1StringView("device-offline"))
        return text(TextKey::errorDeviceOffline, name);
    const auto message = messages.constFind(*code);
    // Codes must match exactly, including case; an empty code is not a missing one and falls
    // through to the general text.
    if (message != messages.cend())
        return text(*message);
    // A code may come from a peer: it is shown without its control characters.
    return text(TextKey::errorWebcamCommandFailed, withoutControlCharacters(*code, 64));
}
