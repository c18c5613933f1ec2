/*
 * Checks the text shown for each code with which a webcam session can end or fail. Known codes map
 * to fixed sentences, several codes may share one, and a code without its own sentence appears
 * inside a general message. The function is called directly with a code and a device name, so the
 * only preparation is loading the English texts.
 */
#include "ui/devices/SessionErrorText.h"

#include "i18n/TextDirection.h"
#include "i18n/Translations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionErrorTextTest, EveryCodeHasItsMessage) {
    // The language has to be in place before the table is built and the texts are compared, and
    // this test has no fixture to do it.
    awaitTask(applyGivenLocale(AppLocale::en));
    // Names and codes go into the texts isolated, so that they never turn the line's direction.
    const QString couldNotConnect =
        QStringLiteral("Could not connect to the device. Check the local network and try again.");
    const struct {
        // A missing code is a case of its own: the session simply ended, and no error is named.
        std::optional<QString> code;
        QString message;
    } cases[] = {
        {QStringLiteral("unpaired-devices"),
         QStringLiteral("These devices are no longer paired. Pair them again to connect.")},
        {QStringLiteral("device-offline"), isolatedArgument(u"Desk") + QStringLiteral(" is offline")},
        {QStringLiteral("connection-failed"), couldNotConnect},
        {QStringLiteral("connection-timeout"), couldNotConnect},
        {QStringLiteral("connection-untrusted"),
         QStringLiteral("The device identity could not be verified. Check the device and its pairing.")},
        {QStringLiteral("session-start-failed"),
         QStringLiteral("Could not start the webcam session. Try again.")},
        {QStringLiteral("session-not-ready"),
         QStringLiteral("Could not start the webcam session. Try again.")},
        {QStringLiteral("camera-permission-denied"),
         QStringLiteral("Camera access is disabled on the capture device")},
        {QStringLiteral("view-webcam-not-allowed"),
         QStringLiteral("This device is not allowed to view the webcam")},
        {QStringLiteral("webcam-busy"), QStringLiteral("The webcam is busy")},
        {QStringLiteral("camera-in-use"), QStringLiteral("The webcam is busy")},
        {QStringLiteral("camera-unavailable"), QStringLiteral("The webcam is unavailable")},
        {QStringLiteral("camera-disconnected"), QStringLiteral("The webcam is unavailable")},
        {QStringLiteral("ice-failed"),
         QStringLiteral("Could not establish the webcam preview connection. Try connecting again.")},
        {std::nullopt, QStringLiteral("Session ended")},
        {QStringLiteral("rate-limited"),
         QStringLiteral("Webcam command failed (error: ") + isolatedArgument(u"rate-limited") + u')'},
        // A code from a peer never carries a line break onto the screen.
        {QStringLiteral("bad\ncode"),
         QStringLiteral("Webcam command failed (error: ") + isolatedArgument(u"badcode") + u')'},
        // Codes compare as exact text.
        {QStringLiteral("Webcam-Busy"),
         QStringLiteral("Webcam command failed (error: ") + isolatedArgument(u"Webcam-Busy") + u')'},
    };
    // The same device name goes in for every case, but only "device-offline" puts it into its
    // text. For "rate-limited", which has no sentence, the code itself is shown in isolation
    // marks. The code is printed on failure because several cases expect the same message.
    for (const auto& item : cases)
        EXPECT_EQ(sessionErrorText(item.code, QStringLiteral("Desk")), item.message)
            << item.code.value_or(QStringLiteral("(none)")).toStdString();
}

} // namespace
