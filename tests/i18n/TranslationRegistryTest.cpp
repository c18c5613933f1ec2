/*
 * Drives separate TranslationRegistry objects over a temporary folder of language files. A load
 * brings a table in or fails for good in that registry; applying a language makes it active, and
 * English is displayed when its table is not there. The tests follow this through text lookups,
 * signal counts and captured log lines. Reading ahead on another thread is checked by changing or
 * removing files between the reading and the load.
 */
#include "i18n/TranslationRegistry.h"

#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Collects what the Translations logger writes while it lives.
class LogCapture {
public:
    LogCapture() {
        // The list is static and outlives each capture, so lines of an earlier one must go first.
        // For the same reason two captures cannot be alive at once without mixing their lines.
        lines().clear();
        // Qt hands back the handler it replaces, which the destructor puts in place again.
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }

    bool contains(const QString& part) const {
        return std::any_of(lines().begin(), lines().end(),
                           [&](const QString& l) { return l.contains(part); });
    }

private:
    // Qt takes a plain function as handler, with no object to pass along, so the lines have to
    // live in static storage.
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Messages of other categories are dropped, not passed on to the previous handler. The
        // view compares the characters of the category, not its address.
        if (QByteArrayView(context.category) == "Translations") {
            lines().append(QString::number(type) + u' ' + message);
        }
    }

    QtMessageHandler previous_ = nullptr;
};

class TranslationRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // The file is closed and flushed when the QFile goes out of scope, so a registry can read the
    // full content once this returns.
    void writeLanguageFile(const QString& tag, const QByteArray& content) {
        QFile file(folder_.filePath(tag + QStringLiteral(".json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The test framework builds a new fixture for each test, so files written by one test are not
    // seen by the next.
    QTemporaryDir folder_;
};

// Besides two good texts and the name, this holds one sample of each flaw: an empty text, a
// placeholder {2} too many, an unknown section and a number where a device name belongs.
const QByteArray arabic = R"({
  "languageName": "العربية",
  "common": {"cancel": "إلغاء", "open": ""},
  "notice": {"pairedWith": "تم الاقتران مع {1}", "savedTo": "{1} {2}"},
  "unknownSection": {"x": "y"},
  "deviceTypeNames": ["Android", 5]
})";

} // namespace

TEST_F(TranslationRegistryTest, ActiveLanguageWithFallbackToEnglish) {
    writeLanguageFile(QStringLiteral("ar"), arabic);
    TranslationRegistry registry(folder_.path());
    // English can be read from construction on, before a load.
    EXPECT_EQ(registry.text(TextKey::commonCancel), QStringLiteral("Cancel"));

    // Has to start before the language is applied, because the flaws of the file are logged while
    // it loads.
    LogCapture log;
    awaitTask(registry.applyGivenLocale(AppLocale::ar));
    EXPECT_EQ(registry.displayedLocale(), AppLocale::ar);
    EXPECT_EQ(registry.text(TextKey::commonCancel), QStringLiteral("إلغاء"));
    EXPECT_EQ(registry.text(TextKey::noticePairedWith, {QStringLiteral("Desk {1}")}),
              QStringLiteral("تم الاقتران مع \u2068Desk {1}\u2069"));
    // Not worded, worded empty, or worded with a placeholder beyond its arguments: English, laid out
    // right to left like the Arabic around it.
    EXPECT_EQ(registry.text(TextKey::commonClose), QStringLiteral("\u200fClose"));
    EXPECT_EQ(registry.text(TextKey::commonOpen), QStringLiteral("\u200fOpen"));
    EXPECT_EQ(registry.text(TextKey::noticeSavedTo, {QStringLiteral("/tmp")}),
              QStringLiteral("\u200fSaved to \u2068/tmp\u2069"));
    // The entry at index 1 of the deviceTypeNames array is the number 5, not a text, so this name
    // falls back. The log below names that entry by its index.
    EXPECT_EQ(registry.text(TextKey::deviceTypeIos), QStringLiteral("\u200fiOS"));
    EXPECT_TRUE(log.contains(QStringLiteral("unknownSection.x")));
    EXPECT_TRUE(log.contains(QStringLiteral("notice.savedTo")));
    EXPECT_TRUE(log.contains(QStringLiteral("deviceTypeNames.1")));
}

TEST_F(TranslationRegistryTest, BrokenLanguageFilesAreRefusedAndLogged) {
    // "" and QByteArray() are different cases: the first is empty but not null and gives an empty
    // file, the second is null and gives no file at all.
    const struct {
        const char* tag;
        QByteArray content;
        const char* logged;
    } cases[] = {
        {"ja", "{\"common\": {\"cancel\": ", "not valid JSON"},
        {"ko", "[\"a\", \"b\"]", "does not hold a JSON object"},
        {"nl", "", "not valid JSON"},
        {"pl", QByteArray(), "Cannot read the language file"},
    };
    for (const auto& c : cases) {
        if (!c.content.isNull()) {
            writeLanguageFile(QString::fromLatin1(c.tag), c.content);
        }
    }
    TranslationRegistry registry(folder_.path());
    for (const auto& c : cases) {
        // Finds the language by its exact tag. A mistyped tag would end as English, which is
        // loaded, and the isLoaded check below would fail.
        const AppLocale locale = [&] {
            for (const AppLocale l : allAppLocales()) {
                if (languageTag(l) == QLatin1StringView(c.tag)) {
                    return l;
                }
            }
            return AppLocale::en;
        }();
        // A new capture for each case, so "not valid JSON" from ja cannot satisfy the check for
        // nl.
        LogCapture log;
        awaitTask(registry.applyGivenLocale(locale));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << c.tag;
        EXPECT_FALSE(registry.isLoaded(locale)) << c.tag;
        // The choice is kept although its table is refused: active names what was asked for,
        // displayed names what the texts come from.
        EXPECT_EQ(registry.activeLocale(), locale) << c.tag;
        EXPECT_EQ(registry.displayedLocale(), AppLocale::en) << c.tag;
        EXPECT_EQ(registry.text(TextKey::commonCancel), QStringLiteral("Cancel")) << c.tag;
    }
}

TEST_F(TranslationRegistryTest, FailedLoadIsNotRetriedUntilNextStart) {
    TranslationRegistry registry(folder_.path());
    awaitTask(registry.loadLocale(AppLocale::ar));
    EXPECT_FALSE(registry.isLoaded(AppLocale::ar));
    // The file is now there and good, yet the second load must fail: the registry remembers the
    // first failure.
    writeLanguageFile(QStringLiteral("ar"), arabic);
    awaitTask(registry.loadLocale(AppLocale::ar));
    EXPECT_FALSE(registry.isLoaded(AppLocale::ar));

    // A new registry stands for the next program start and has no memory of the failure.
    TranslationRegistry nextStart(folder_.path());
    awaitTask(nextStart.loadLocale(AppLocale::ar));
    EXPECT_TRUE(nextStart.isLoaded(AppLocale::ar));
}

TEST_F(TranslationRegistryTest, SwitchingSignalsOncePerChangeAndTracksFollowingTheSystem) {
    writeLanguageFile(QStringLiteral("ar"), arabic);
    TranslationRegistry registry(folder_.path());
    QSignalSpy changes(&registry, &TranslationRegistry::displayChanged);

    // "xx" matches nothing and is passed over, and "ar-EG" gives Arabic. Loading the table and
    // switching to it together make one signal.
    awaitTask(registry.applyDeviceLocale({QStringLiteral("xx"), QStringLiteral("ar-EG")}));
    EXPECT_EQ(registry.activeLocale(), AppLocale::ar);
    EXPECT_TRUE(registry.followsSystem());
    EXPECT_EQ(changes.count(), 1);

    // The language stays the same and just the following of the system ends, so no signal is sent
    // and the count stays at 1.
    awaitTask(registry.applyGivenLocale(AppLocale::ar));
    EXPECT_FALSE(registry.followsSystem());
    EXPECT_EQ(changes.count(), 1);

    // A stored tag that is not in the catalogue leads to English, not to the system's language.
    awaitTask(registry.applyStoredLocale(QStringLiteral("xx")));
    EXPECT_EQ(registry.activeLocale(), AppLocale::en);
    EXPECT_FALSE(registry.followsSystem());
    EXPECT_EQ(changes.count(), 2);

    awaitTask(registry.applyStoredLocale(QStringLiteral("ar")));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(registry.text(TextKey::commonCancel), QStringLiteral("إلغاء"));
}

TEST_F(TranslationRegistryTest, LoadAllLocalesKeepsEveryReadableTable) {
    writeLanguageFile(QStringLiteral("ar"), arabic);
    writeLanguageFile(QStringLiteral("zh-Hant"), R"({"languageName": "繁體中文"})");
    TranslationRegistry registry(folder_.path());
    QSignalSpy loaded(&registry, &TranslationRegistry::tableLoaded);
    EXPECT_EQ(registry.languageName(AppLocale::zhHant), QString());
    {
        // Nothing asks this capture; while it lives, it swallows the messages about languages that
        // have no file.
        LogCapture log;
        awaitTask(registry.loadAllLocales());
    }
    // Languages built into the program are readable without a file in the folder.
    const auto builtIn = [](AppLocale locale) {
        // The path starting with ":" lies in the resources built into the running program, so the
        // expected counts adapt to what the test binary contains.
        return QFile::exists(QStringLiteral(":/i18n/") + languageTag(locale) + QStringLiteral(".json"));
    };
    const auto builtInOthers =
        std::count_if(allAppLocales().begin(), allAppLocales().end(), [&](AppLocale l) {
            // English is left out because it is there from the start and sends no signal. Arabic
            // and Traditional Chinese are the 2 added below, so counting them here would count
            // them twice.
            return l != AppLocale::en && l != AppLocale::ar && l != AppLocale::zhHant && builtIn(l);
        });
    // With seven other languages built in, for example, 9 signals are expected.
    EXPECT_EQ(loaded.count(), 2 + builtInOthers);
    EXPECT_EQ(registry.languageName(AppLocale::zhHant), QStringLiteral("繁體中文"));
    EXPECT_EQ(registry.languageName(AppLocale::ar), QStringLiteral("العربية"));
    for (const AppLocale locale : allAppLocales()) {
        const bool readable = locale == AppLocale::en || locale == AppLocale::ar ||
                              locale == AppLocale::zhHant || builtIn(locale);
        EXPECT_EQ(registry.isLoaded(locale), readable) << languageTag(locale).toStdString();
    }
    awaitTask(registry.applyStoredLocale(QStringLiteral("zh-Hant")));
    EXPECT_EQ(registry.text(TextKey::languageName), QStringLiteral("繁體中文"));
}

TEST_F(TranslationRegistryTest, TablesReadAheadComeInWithTheirLoads) {
    writeLanguageFile(QStringLiteral("ar"), arabic);
    TranslationRegistry registry(folder_.path());
    QSignalSpy loaded(&registry, &TranslationRegistry::tableLoaded);
    LogCapture log;
    // Japanese has no file: its reading fails on the reading thread.
    registry.startReading({AppLocale::ar, AppLocale::ja});
    // Starting the reading does not make a table available, however fast the thread is; that takes
    // a load.
    EXPECT_FALSE(registry.isLoaded(AppLocale::ar));

    // A language the reading does not name is read at its load, after the reading has ended.
    writeLanguageFile(QStringLiteral("ko"), R"({"languageName": "한국어"})");
    awaitTask(registry.loadLocale(AppLocale::ko));
    EXPECT_TRUE(registry.isLoaded(AppLocale::ko));
    EXPECT_FALSE(registry.isLoaded(AppLocale::ar)) << "what was read comes in with its load only";

    // Arabic was read ahead: its load needs the file no more.
    ASSERT_TRUE(QFile::remove(folder_.filePath(QStringLiteral("ar.json"))));
    awaitTask(registry.loadLocale(AppLocale::ar));
    EXPECT_TRUE(registry.isLoaded(AppLocale::ar));
    EXPECT_EQ(registry.languageName(AppLocale::ar), QStringLiteral("العربية"));
    // One signal each for Korean and Arabic, in the order of their loads. The read-ahead itself
    // sends none, and neither does the failed Japanese reading.
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.at(1).at(0).value<AppLocale>(), AppLocale::ar);

    // The failed reading was logged, and its load fails without trying again, as a failed load does.
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot read the language file")));
    // A good file now exists, so a load that went back to the disk would succeed and be noticed.
    writeLanguageFile(QStringLiteral("ja"), R"({"languageName": "日本語"})");
    awaitTask(registry.loadLocale(AppLocale::ja));
    EXPECT_FALSE(registry.isLoaded(AppLocale::ja));
    // The first load used up the result of the reading. The second shows that the failure is
    // remembered beyond that.
    awaitTask(registry.loadLocale(AppLocale::ja));
    EXPECT_FALSE(registry.isLoaded(AppLocale::ja));
    EXPECT_EQ(loaded.count(), 2);
}

TEST_F(TranslationRegistryTest, WaitingForTheReadingLeavesNothingOfItRunning) {
    writeLanguageFile(QStringLiteral("ar"), arabic);
    TranslationRegistry registry(folder_.path());
    // Waiting before a reading has been started must return instead of blocking.
    registry.waitForReading();
    registry.startReading({AppLocale::ar});
    registry.waitForReading();
    // After the wait the content is already in memory, so the load below has to succeed without
    // the file.
    ASSERT_TRUE(QFile::remove(folder_.filePath(QStringLiteral("ar.json"))));
    awaitTask(registry.loadLocale(AppLocale::ar));
    EXPECT_TRUE(registry.isLoaded(AppLocale::ar));
}
