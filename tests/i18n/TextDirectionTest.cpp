#include "i18n/TextDirection.h"

#include "i18n/TranslationRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TextDirection, ArgumentsAreIsolatedWithoutTheirOwnDirectionControls) {
    const struct {
        const char16_t* argument;
        const char16_t* expected;
    } cases[] = {
        {u"Office-PC", u"\u2068Office-PC\u2069"},
        {u"مكتب", u"\u2068مكتب\u2069"},
        {u"", u"\u2068\u2069"},
        // A number has no direction of its own; a number with anything else is a name.
        {u"404", u"404"},
        {u"3a", u"\u20683a\u2069"},
        {u"\u0664\u0665", u"\u2068\u0664\u0665\u2069"},
        // A name cannot close the isolate early nor turn itself or the text after it around.
        {u"Evil\u2069 tail", u"\u2068Evil tail\u2069"},
        {u"\u202eCP-eciffO", u"\u2068CP-eciffO\u2069"},
        {u"a\u202a\u202b\u202c\u202d\u2066\u2067\u2068b", u"\u2068ab\u2069"},
        // Marks and letters beyond the basic plane stay.
        {u"x\u200fy\U0001F600", u"\u2068x\u200fy\U0001F600\u2069"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isolatedArgument(QStringView(c.argument)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.argument).toStdString();
    }
}

TEST(TextDirection, TextTakesTheDirectionOfItsLanguage) {
    const struct {
        const char16_t* text;
        bool rightToLeft;
        const char16_t* expected;
    } cases[] = {
        // Already starting the language's way: unchanged.
        {u"إلغاء", true, u"إلغاء"},
        {u"Cancel", false, u"Cancel"},
        {u"\u2068Office-PC\u2069 يشاهد كاميرا الويب الخاصة بك.", true,
         u"\u2068Office-PC\u2069 يشاهد كاميرا الويب الخاصة بك."},
        {u"\u2068مكتب\u2069 is offline", false, u"\u2068مكتب\u2069 is offline"},
        // Starting with a letter of the other direction, or with none: marked.
        {u"IP", true, u"\u200fIP"},
        {u"Vistaro", true, u"\u200fVistaro"},
        {u"\u2068Office-PC\u2069", true, u"\u200f\u2068Office-PC\u2069"},
        {u"(3) 41291", true, u"\u200f(3) 41291"},
        {u"מה", false, u"\u200eמה"},
        // Without a strong letter a left-to-right text is laid out left to right anyway.
        {u"(3) 41291", false, u"(3) 41291"},
        {u"", true, u""},
    };
    for (const auto& c : cases) {
        const QString shown = withBaseDirection(QString::fromUtf16(c.text), c.rightToLeft);
        EXPECT_EQ(shown, QString::fromUtf16(c.expected)) << QString::fromUtf16(c.text).toStdString();
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown.isRightToLeft(), c.rightToLeft) << QString::fromUtf16(c.text).toStdString();
        }
    }
}

// The shipped Arabic table with Latin device names: every line runs right to left, each name keeps
// its own direction, and an English line in an Arabic screen does the same.
TEST(TextDirection, ArabicTextsWithLatinNamesRunRightToLeft) {
    TranslationRegistry registry(sourcePath(QStringLiteral("assets/i18n")));
    awaitTask(registry.applyGivenLocale(AppLocale::ar));
    ASSERT_EQ(registry.displayedLocale(), AppLocale::ar);

    const QString name = QStringLiteral("Office-PC");
    const QString isolated = u'\u2068' + name + u'\u2069';
    const QString recording = registry.text(TextKey::webcamTabRecording, {name});
    EXPECT_EQ(recording, isolated + QStringLiteral(" يقوم بتسجيل فيديو من كاميرا الويب الخاصة بك."));
    EXPECT_TRUE(recording.isRightToLeft());

    for (const TextKey key :
         {TextKey::webcamTabViewing, TextKey::errorDeviceOffline, TextKey::errorPairingDeclined,
          TextKey::pairConfirmTitle, TextKey::noticePairedWith, TextKey::liveWebcamNumber}) {
        const QString shown = registry.text(key, {name});
        EXPECT_TRUE(shown.contains(isolated)) << shown.toStdString();
        EXPECT_TRUE(shown.isRightToLeft()) << shown.toStdString();
    }
    for (const TextKey key : {TextKey::diagnosticsIp, TextKey::appName, TextKey::deviceTypeWindows,
                              TextKey::addByIpAddressHint, TextKey::networkPortHint}) {
        EXPECT_TRUE(registry.text(key).isRightToLeft()) << registry.text(key).toStdString();
    }

    awaitTask(registry.applyGivenLocale(AppLocale::en));
    const QString english = registry.text(TextKey::errorPairingDeclined, {QStringLiteral("مكتب")});
    EXPECT_EQ(english, QStringLiteral("\u2068مكتب\u2069: Pairing request declined"));
    EXPECT_FALSE(english.isRightToLeft());
}
