#include "i18n/TextDirection.h"

#include "i18n/TranslationRegistry.h"
#include "support/TestSupport.h"

#include <QTextLayout>
#include <gtest/gtest.h>
#include <span>

namespace {

// The place of each cursor position of `text` on one right-to-left line.
QList<qreal> cursorPlaces(const QString& text) {
    QTextLayout layout(text);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    QList<qreal> places;
    for (int position = 0; position <= text.size(); ++position)
        places.append(line.cursorToX(position));
    return places;
}

// Whether the size "1280×720" in `text` shows as "1280×720" (its first figure to the left of its
// second) on a right-to-left line.
bool sizeReadsLeftToRight(const QString& text) {
    const QList<qreal> places = cursorPlaces(text);
    // Between the first two digits of each figure: a place inside one run, never at a run's edge.
    const int width = int(text.indexOf(u"1280"));
    const int height = int(text.indexOf(u"720", width + 4));
    return places.at(width + 1) < places.at(height + 1);
}

// Whether `part` stands in `text` and shows on a right-to-left line as it is typed: each of its
// characters to the right of the one before.
bool showsAsTyped(const QString& text, QStringView part) {
    const qsizetype start = text.indexOf(part);
    if (start < 0)
        return false;
    const QList<qreal> places = cursorPlaces(text);
    // The places between its characters; its two ends may meet the text around it anywhere.
    for (qsizetype position = start + 1; position + 1 < start + part.size(); ++position)
        if (places.at(position + 1) <= places.at(position))
            return false;
    return true;
}

struct TextCase {
    const char16_t* given;
    const char16_t* expected;
};

// Each case's given text, changed by `change`, is its expected text.
template <typename Change> void expectChanged(std::span<const TextCase> cases, Change change) {
    for (const TextCase& c : cases) {
        EXPECT_EQ(change(QString::fromUtf16(c.given)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.given).toStdString();
    }
}

} // namespace

TEST(TextDirection, ArgumentsAreIsolatedWithoutTheirOwnDirectionControls) {
    const TextCase cases[] = {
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
    expectChanged(cases, [](const QString& argument) { return isolatedArgument(argument); });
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

TEST(TextDirection, SizesReadLeftToRightInARightToLeftLine) {
    const TextCase cases[] = {
        {u"1280×720", u"\u20661280×720\u2069"},
        {u"1280×720 @ 30 fps • متصل", u"\u20661280×720\u2069 @ 30 fps • متصل"},
        {u"مكتب • 1280×720 • 2 KB", u"مكتب • \u20661280×720\u2069 • 2 KB"},
        // Without a figure on both sides of the sign, nothing to keep in order.
        {u"-×-", u"-×-"},
        {u"48 × 48", u"48 × 48"},
        {u"1280x720", u"1280x720"},
    };
    expectChanged(cases, withLeftToRightSizes);
    const QString line = QStringLiteral("1280×720 @ 30 fps • متصل");
    EXPECT_FALSE(sizeReadsLeftToRight(line));
    EXPECT_TRUE(sizeReadsLeftToRight(withLeftToRightSizes(line)));
    EXPECT_TRUE(sizeReadsLeftToRight(leftToRightIsolated(u"1280×720")));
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

    // The live screen's line: the size reads "1280×720" among the Arabic words.
    const QString stream =
        registry.text(TextKey::liveStreamInfo, {QStringLiteral("30"), QStringLiteral("720"),
                                                QStringLiteral("متصل"), QStringLiteral("1280")});
    EXPECT_TRUE(stream.isRightToLeft()) << stream.toStdString();
    EXPECT_TRUE(sizeReadsLeftToRight(stream)) << stream.toStdString();

    awaitTask(registry.applyGivenLocale(AppLocale::en));
    const QString english = registry.text(TextKey::errorPairingDeclined, {QStringLiteral("مكتب")});
    EXPECT_EQ(english, QStringLiteral("\u2068مكتب\u2069: Pairing request declined"));
    EXPECT_FALSE(english.isRightToLeft());
}

// An Arabic hint keeps the syntax and the example the user types in Latin letters and digits, and
// they show as typed: neither the brackets of "IP[:port]" nor the figures of a range turn around.
TEST(TextDirection, ArabicHintsShowTheirSyntaxAndExamplesAsTyped) {
    TranslationRegistry registry(sourcePath(QStringLiteral("assets/i18n")));
    awaitTask(registry.applyGivenLocale(AppLocale::ar));
    ASSERT_EQ(registry.displayedLocale(), AppLocale::ar);

    const struct {
        TextKey key;
        const char16_t* typed;
    } cases[] = {
        {TextKey::addByIpAddressHint, u"IP[:port]"},
        {TextKey::addByIpAddressHint, u"192.168.0.1"},
        {TextKey::networkMulticastGroupHint, u"IP[:port]"},
        {TextKey::networkMulticastGroupHint, u"224.0.0.192"},
        {TextKey::networkIpRangeHint, u"192.168.0.1-99"},
        {TextKey::networkPortHint, u"41291"},
    };
    for (const auto& c : cases) {
        const QString hint = registry.text(c.key);
        EXPECT_TRUE(hint.isRightToLeft()) << hint.toStdString();
        EXPECT_TRUE(showsAsTyped(hint, c.typed))
            << hint.toStdString() << " / " << QString::fromUtf16(c.typed).toStdString();
    }
}
