#include "i18n/Placeholders.h"
#include "i18n/TextTable.h"
#include "i18n/TranslationRegistry.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

// Every language table is checked mechanically against the English table (same keys, same
// placeholders) and against the facts known for its language, kept as data in facts/<tag>.json (the
// fields are described in facts/README.md). Each failure names the language, the key and the rule.

namespace {

const QString deviceTypeNamesPath = QStringLiteral("deviceTypeNames");
const QString appNamePath = QStringLiteral("appName");
const QString languageNamePath = QStringLiteral("languageName");

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString() << ": " << file.errorString().toStdString();
        return {};
    }
    return file.readAll();
}

QJsonObject readObject(const QString& path) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        ADD_FAILURE() << path.toStdString() << " is not a JSON object: " << error.errorString().toStdString();
        return {};
    }
    return document.object();
}

// Every leaf of a language file, as its dotted path ("live.record", "deviceTypeNames.4") and value.
void collectLeaves(const QString& path, const QJsonValue& value,
                   std::vector<std::pair<QString, QJsonValue>>& out) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            collectLeaves(path.isEmpty() ? it.key() : path + u'.' + it.key(), it.value(), out);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            collectLeaves(path + u'.' + QString::number(i), array.at(i), out);
        }
    } else {
        out.emplace_back(path, value);
    }
}

QList<int> sortedPlaceholders(const QString& text) {
    QList<int> numbers = placeholderNumbers(text);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString describePlaceholders(const QList<int>& numbers) {
    QStringList parts;
    for (const int n : numbers) {
        parts.append(QStringLiteral("{%1}").arg(n));
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(u' ');
}

// Where two texts first differ, code point by code point.
QString describeDifference(const QString& expected, const QString& found) {
    const QList<uint> want = expected.toUcs4();
    const QList<uint> have = found.toUcs4();
    qsizetype at = 0;
    while (at < want.size() && at < have.size() && want[at] == have[at]) {
        ++at;
    }
    const auto codePoint = [](const QList<uint>& text, qsizetype i) {
        return i < text.size() ? QStringLiteral("U+%1").arg(text[i], 4, 16, QLatin1Char('0')).toUpper()
                               : QStringLiteral("the end");
    };
    return QStringLiteral("expected \"%1\", found \"%2\" (code point %3: %4 where %5 is expected)")
        .arg(expected, found)
        .arg(at + 1)
        .arg(codePoint(have, at), codePoint(want, at));
}

// Checks one language table against the English one and the facts of its language.
class LanguageTableChecker {
public:
    explicit LanguageTableChecker(const QJsonObject& english) {
        std::vector<std::pair<QString, QJsonValue>> leaves;
        collectLeaves(QString(), english, leaves);
        for (const auto& [path, value] : leaves) {
            keys_.push_back(EnglishKey{path, value.toString(), sortedPlaceholders(value.toString()),
                                       path.startsWith(deviceTypeNamesPath + u'.')});
            index_.insert(path, keys_.size() - 1);
        }
        productName_ = english.value(appNamePath).toString();
    }

    // Every problem found, one line each: "<tag> <key>: <rule>: <what is wrong>".
    QStringList check(const QString& tag, const QJsonObject& table, const QJsonObject& facts) const {
        Run run{tag, {}};
        const Facts given = readFacts(run, facts);
        const std::map<QString, QString> texts = readTable(run, table);

        checkKeys(run, texts, given);
        checkGivenTexts(run, texts, given);
        checkSharedTexts(run, texts, given);
        checkCounts(run, texts, given);
        checkProductName(run, texts, given);
        checkSameAsEnglish(run, texts, given);
        checkTextRules(run, texts, given);
        return run.problems;
    }

private:
    struct EnglishKey {
        QString path;
        QString text;
        QList<int> placeholders;
        bool inList; // one of the device-type names
    };

    struct SharedText {
        QString text;
        QStringList keys;
    };

    // A writing rule of the language: no text of the table may match the pattern.
    struct TextRule {
        QString rule;
        QRegularExpression mustNotMatch;
    };

    struct Facts {
        std::map<QString, QString> givenTexts; // the language name and device-type names included
        std::vector<SharedText> sharedTexts;
        std::map<QString, int> counts;
        QSet<QString> sameAsEnglish;
        QSet<QString> productNameKeys;
        QSet<QString> showingEnglish;
        std::vector<TextRule> textRules;
    };

    struct Run {
        QString tag;
        QStringList problems;

        void fail(const QString& key, const QString& rule, const QString& detail) {
            problems.append(QStringLiteral("%1 %2: %3: %4").arg(tag, key, rule, detail));
        }
    };

    static inline const QString wholeTable = QStringLiteral("(table)");
    static inline const QStringList countNames = {
        QStringLiteral("ownTexts"), QStringLiteral("ownPlainTexts"), QStringLiteral("ownParameterisedTexts"),
        QStringLiteral("keysAnsweredWithAnotherKeysText"), QStringLiteral("keysShowingEnglish")};

    qsizetype deviceTypeCount() const {
        return std::count_if(keys_.begin(), keys_.end(), [](const EnglishKey& key) { return key.inList; });
    }

    bool isTextKey(const QString& path) const {
        const auto it = index_.constFind(path);
        return it != index_.constEnd() && !keys_[*it].inList;
    }

    // Key lists of the facts name text keys of the English table; anything else is a fault of the facts.
    QSet<QString> readKeyList(Run& run, const QJsonObject& facts, const QString& field) const {
        QSet<QString> keys;
        for (const QJsonValue& value : facts.value(field).toArray()) {
            if (!isTextKey(value.toString())) {
                run.fail(value.toString(), QStringLiteral("facts"),
                         QStringLiteral("%1 names no text key of the English table").arg(field));
            }
            keys.insert(value.toString());
        }
        return keys;
    }

    Facts readFacts(Run& run, const QJsonObject& facts) const {
        Facts given;
        const QStringList required = {QStringLiteral("languageName"),    QStringLiteral("deviceTypeNames"),
                                      QStringLiteral("counts"),          QStringLiteral("sharedTexts"),
                                      QStringLiteral("givenTexts"),      QStringLiteral("sameAsEnglish"),
                                      QStringLiteral("productNameKeys"), QStringLiteral("showingEnglish")};
        for (const QString& field : required) {
            if (!facts.contains(field)) {
                run.fail(wholeTable, QStringLiteral("facts"),
                         QStringLiteral("the field %1 is missing").arg(field));
            }
        }
        given.givenTexts[languageNamePath] = facts.value(QStringLiteral("languageName")).toString();
        const QJsonArray deviceTypeNames = facts.value(QStringLiteral("deviceTypeNames")).toArray();
        if (deviceTypeNames.size() != deviceTypeCount()) {
            run.fail(deviceTypeNamesPath, QStringLiteral("facts"),
                     QStringLiteral("%1 names given where English has %2")
                         .arg(deviceTypeNames.size())
                         .arg(deviceTypeCount()));
        }
        for (qsizetype i = 0; i < deviceTypeNames.size(); ++i) {
            given.givenTexts[deviceTypeNamesPath + u'.' + QString::number(i)] =
                deviceTypeNames.at(i).toString();
        }
        const QJsonObject givenTexts = facts.value(QStringLiteral("givenTexts")).toObject();
        for (auto it = givenTexts.begin(); it != givenTexts.end(); ++it) {
            if (!isTextKey(it.key())) {
                run.fail(it.key(), QStringLiteral("facts"),
                         QStringLiteral("givenTexts names no text key of the English table"));
            }
            given.givenTexts[it.key()] = it.value().toString();
        }
        for (const QJsonValue& row : facts.value(QStringLiteral("sharedTexts")).toArray()) {
            SharedText shared{row[QStringLiteral("text")].toString(), {}};
            for (const QJsonValue& key : row[QStringLiteral("keys")].toArray()) {
                if (!isTextKey(key.toString())) {
                    run.fail(key.toString(), QStringLiteral("facts"),
                             QStringLiteral("sharedTexts names no text key of the English table"));
                }
                shared.keys.append(key.toString());
            }
            if (shared.keys.size() < 2) {
                run.fail(shared.keys.value(0, wholeTable), QStringLiteral("facts"),
                         QStringLiteral("a row of sharedTexts needs at least two keys"));
            }
            shared.keys.sort();
            given.sharedTexts.push_back(shared);
        }
        const QJsonObject counts = facts.value(QStringLiteral("counts")).toObject();
        for (const QString& name : countNames) {
            if (!counts.value(name).isDouble()) {
                run.fail(wholeTable, QStringLiteral("facts"),
                         QStringLiteral("counts.%1 is missing").arg(name));
            }
            given.counts[name] = counts.value(name).toInt(-1);
        }
        given.sameAsEnglish = readKeyList(run, facts, QStringLiteral("sameAsEnglish"));
        given.productNameKeys = readKeyList(run, facts, QStringLiteral("productNameKeys"));
        given.showingEnglish = readKeyList(run, facts, QStringLiteral("showingEnglish"));
        for (const QJsonValue& row : facts.value(QStringLiteral("textRules")).toArray()) {
            TextRule rule{row[QStringLiteral("rule")].toString(),
                          QRegularExpression(row[QStringLiteral("mustNotMatch")].toString())};
            if (rule.rule.isEmpty() || !rule.mustNotMatch.isValid() ||
                rule.mustNotMatch.pattern().isEmpty()) {
                run.fail(wholeTable, QStringLiteral("facts"),
                         QStringLiteral("a row of textRules needs a rule and a valid mustNotMatch pattern"));
                continue;
            }
            given.textRules.push_back(rule);
        }
        return given;
    }

    // The worded texts of the table by path. An empty text is no wording: that key shows English.
    std::map<QString, QString> readTable(Run& run, const QJsonObject& table) const {
        std::vector<std::pair<QString, QJsonValue>> leaves;
        collectLeaves(QString(), table, leaves);
        std::map<QString, QString> texts;
        for (const auto& [path, value] : leaves) {
            if (!index_.contains(path)) {
                run.fail(path, QStringLiteral("same keys as English"),
                         QStringLiteral("not a key of the English table"));
            } else if (!value.isString()) {
                run.fail(path, QStringLiteral("same keys as English"),
                         QStringLiteral("the value is not a text"));
            } else if (!value.toString().isEmpty()) {
                texts[path] = value.toString();
            }
        }
        return texts;
    }

    void checkKeys(Run& run, const std::map<QString, QString>& texts, const Facts& given) const {
        for (const EnglishKey& key : keys_) {
            const auto it = texts.find(key.path);
            const bool showsEnglish = given.showingEnglish.contains(key.path);
            if (it == texts.end()) {
                if (!showsEnglish) {
                    run.fail(key.path, QStringLiteral("same keys as English"),
                             QStringLiteral("missing, so the English text would show"));
                }
                continue;
            }
            if (showsEnglish) {
                run.fail(key.path, QStringLiteral("showing English"),
                         QStringLiteral("worded, but the facts say this key shows the English text"));
            }
            const QList<int> placeholders = sortedPlaceholders(it->second);
            if (placeholders != key.placeholders) {
                run.fail(
                    key.path, QStringLiteral("same placeholders as English"),
                    QStringLiteral("has %1 where English has %2")
                        .arg(describePlaceholders(placeholders), describePlaceholders(key.placeholders)));
            }
        }
    }

    void checkGivenTexts(Run& run, const std::map<QString, QString>& texts, const Facts& given) const {
        for (const auto& [path, expected] : given.givenTexts) {
            const auto it = texts.find(path);
            const QString found = it == texts.end() ? QString() : it->second;
            if (found != expected) {
                run.fail(path, QStringLiteral("given text"), describeDifference(expected, found));
            }
        }
    }

    // Keys that share a text are exactly the rows of the facts, each with the text the row gives.
    void checkSharedTexts(Run& run, const std::map<QString, QString>& texts, const Facts& given) const {
        for (const SharedText& row : given.sharedTexts) {
            for (const QString& path : row.keys) {
                const auto it = texts.find(path);
                const QString found = it == texts.end() ? QString() : it->second;
                if (found != row.text) {
                    run.fail(path, QStringLiteral("shared text"), describeDifference(row.text, found));
                }
            }
        }
        for (const auto& [text, keys] : keysByText(texts)) {
            if (keys.size() < 2) {
                continue;
            }
            const bool listed =
                std::any_of(given.sharedTexts.begin(), given.sharedTexts.end(),
                            [&textKeys = keys](const SharedText& row) { return row.keys == textKeys; });
            if (!listed) {
                run.fail(
                    keys.first(), QStringLiteral("shared text"),
                    QStringLiteral("\"%1\" is also the text of %2, which the facts do not list as one row")
                        .arg(text, keys.mid(1).join(QStringLiteral(", "))));
            }
        }
    }

    // The worded text keys grouped by their text, each group's keys sorted.
    std::map<QString, QStringList> keysByText(const std::map<QString, QString>& texts) const {
        std::map<QString, QStringList> groups;
        for (const auto& [path, text] : texts) {
            if (isTextKey(path)) {
                groups[text].append(path);
            }
        }
        for (auto& [text, keys] : groups) {
            keys.sort();
        }
        return groups;
    }

    void checkCounts(Run& run, const std::map<QString, QString>& texts, const Facts& given) const {
        int textKeys = 0;
        int worded = 0;
        for (const EnglishKey& key : keys_) {
            if (!key.inList) {
                ++textKeys;
                worded += texts.contains(key.path) ? 1 : 0;
            }
        }
        int ownPlain = 0;
        int ownParameterised = 0;
        for (const auto& [text, keys] : keysByText(texts)) {
            ++(keys_[index_.value(keys.first())].placeholders.isEmpty() ? ownPlain : ownParameterised);
        }
        const std::map<QString, int> found = {
            {QStringLiteral("ownTexts"), ownPlain + ownParameterised},
            {QStringLiteral("ownPlainTexts"), ownPlain},
            {QStringLiteral("ownParameterisedTexts"), ownParameterised},
            {QStringLiteral("keysAnsweredWithAnotherKeysText"), worded - ownPlain - ownParameterised},
            {QStringLiteral("keysShowingEnglish"), textKeys - worded}};
        for (const QString& name : countNames) {
            if (found.at(name) != given.counts.at(name)) {
                run.fail(wholeTable, QStringLiteral("counts"),
                         QStringLiteral("%1 is %2, the facts say %3")
                             .arg(name)
                             .arg(found.at(name))
                             .arg(given.counts.at(name)));
            }
        }
    }

    void checkProductName(Run& run, const std::map<QString, QString>& texts, const Facts& given) const {
        const auto appName = texts.find(appNamePath);
        if (appName == texts.end() || appName->second != productName_) {
            run.fail(appNamePath, QStringLiteral("product name"),
                     describeDifference(productName_, appName == texts.end() ? QString() : appName->second));
        }
        for (const auto& [path, text] : texts) {
            const bool names = text.contains(productName_);
            if (names && !given.productNameKeys.contains(path)) {
                run.fail(path, QStringLiteral("product name"),
                         QStringLiteral("names \"%1\", but is not one of the keys that hold the product name")
                             .arg(productName_));
            }
        }
        for (const QString& path : given.productNameKeys) {
            const auto it = texts.find(path);
            if (it == texts.end() || !it->second.contains(productName_)) {
                run.fail(path, QStringLiteral("product name"),
                         QStringLiteral("does not name \"%1\" as written").arg(productName_));
            }
        }
    }

    void checkSameAsEnglish(Run& run, const std::map<QString, QString>& texts, const Facts& given) const {
        for (const EnglishKey& key : keys_) {
            const auto it = texts.find(key.path);
            if (key.inList || key.path == appNamePath || it == texts.end()) {
                continue;
            }
            const bool same = it->second == key.text;
            if (same && !given.sameAsEnglish.contains(key.path)) {
                run.fail(key.path, QStringLiteral("not English"),
                         QStringLiteral("left as the English text \"%1\"").arg(key.text));
            } else if (!same && given.sameAsEnglish.contains(key.path)) {
                run.fail(key.path, QStringLiteral("not English"),
                         QStringLiteral("the facts say it is the English text: %1")
                             .arg(describeDifference(key.text, it->second)));
            }
        }
    }

    void checkTextRules(Run& run, const std::map<QString, QString>& texts, const Facts& given) const {
        for (const TextRule& rule : given.textRules) {
            for (const auto& [path, text] : texts) {
                const QRegularExpressionMatch match = rule.mustNotMatch.match(text);
                if (match.hasMatch()) {
                    run.fail(path, rule.rule,
                             QStringLiteral("\"%1\" has \"%2\" at code point %3")
                                 .arg(text, match.captured())
                                 .arg(QStringView(text).left(match.capturedStart()).toUcs4().size() + 1));
                }
            }
        }
    }

    std::vector<EnglishKey> keys_;
    QHash<QString, std::size_t> index_;
    QString productName_;
};

QString languageFolder() {
    return sourcePath(QStringLiteral("assets/i18n"));
}
QString factsFolder() {
    return sourcePath(QStringLiteral("tests/i18n/facts"));
}
QString fixtureFolder() {
    return sourcePath(QStringLiteral("tests/i18n/fixtures/language-tables"));
}

// The tags of the language files present, English aside.
std::vector<QString> languageFileTags() {
    std::vector<QString> tags;
    for (const QString& name : QDir(languageFolder()).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString tag = name.chopped(5);
        if (tag != languageTag(baseAppLocale)) {
            tags.push_back(tag);
        }
    }
    return tags;
}

std::optional<AppLocale> localeOfTag(const QString& tag) {
    for (const AppLocale locale : allAppLocales()) {
        if (languageTag(locale) == tag) {
            return locale;
        }
    }
    return std::nullopt;
}

class LanguageTables : public ::testing::TestWithParam<QString> {
protected:
    QString tag() const { return GetParam(); }
    QString tablePath() const { return languageFolder() + u'/' + tag() + QStringLiteral(".json"); }
    QString factsPath() const { return factsFolder() + u'/' + tag() + QStringLiteral(".json"); }
};

TEST_P(LanguageTables, FollowEnglishAndTheFactsOfTheirLanguage) {
    ASSERT_TRUE(QFile::exists(factsPath()))
        << tag().toStdString() << ": no facts file " << factsPath().toStdString();
    const LanguageTableChecker checker(readObject(languageFolder() + QStringLiteral("/en.json")));
    const QStringList problems = checker.check(tag(), readObject(tablePath()), readObject(factsPath()));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_P(LanguageTables, AreReadByTheProgramInFull) {
    const std::optional<AppLocale> locale = localeOfTag(tag());
    ASSERT_TRUE(locale) << tag().toStdString() << ": not the tag of a supported language";
    QString error;
    const std::optional<TextTable> table = TextTable::fromJson(readFile(tablePath()), *locale, &error);
    ASSERT_TRUE(table) << tag().toStdString() << ": " << error.toStdString();
    const int showingEnglish =
        static_cast<int>(readObject(factsPath()).value(QStringLiteral("showingEnglish")).toArray().size());
    EXPECT_EQ(table->wordedCount(), static_cast<int>(allTextKeys().size()) - showingEnglish)
        << tag().toStdString();
}

// A language built into the program must ship the language file as it stands.
TEST_P(LanguageTables, BuiltInCopyIsTheLanguageFile) {
    const QString builtIn = QStringLiteral(":/i18n/") + tag() + QStringLiteral(".json");
    if (QFile::exists(builtIn)) {
        EXPECT_EQ(readFile(builtIn).toStdString(), readFile(tablePath()).toStdString())
            << tag().toStdString();
    }
}

// Before any language file is written there is nothing to instantiate.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LanguageTables);

// Test names allow no "-": zh-Hans is named zh_Hans.
INSTANTIATE_TEST_SUITE_P(, LanguageTables, ::testing::ValuesIn(languageFileTags()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return QString(info.param).replace(u'-', u'_').toStdString();
                         });

class LanguageTableCheckerTest : public ::testing::Test {
protected:
    QStringList check(const QString& table) const {
        const LanguageTableChecker checker(readObject(fixtureFolder() + QStringLiteral("/en.json")));
        return checker.check(QStringLiteral("xx"), readObject(fixtureFolder() + u'/' + table),
                             readObject(fixtureFolder() + QStringLiteral("/facts.json")));
    }
};

TEST_F(LanguageTableCheckerTest, PassesATableThatKeepsItsFacts) {
    const QStringList problems = check(QStringLiteral("good.json"));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// The good table broken once for each rule.
TEST_F(LanguageTableCheckerTest, NamesLanguageKeyAndRuleOfEveryBreak) {
    const QStringList expected = {
        QStringLiteral("xx live.extra: same keys as English: not a key of the English table"),
        QStringLiteral("xx live.webcamNumber: same placeholders as English: has {2} where English has {1}"),
        QStringLiteral("xx tray.show: same keys as English: missing, so the English text would show"),
        QStringLiteral("xx deviceTypeNames.4: given text: expected \"غير معروف\", found \"غير معروفة\" (code "
                       "point 10: U+0629 where the end is expected)"),
        QStringLiteral("xx pair.title: given text: expected \"الاقتران بجهاز {1}؟\", found \"الاقتران بجهاز "
                       "{1}?\" (code point 19: U+003F where U+061F is expected)"),
        QStringLiteral("xx live.recording: shared text: expected \"تسجيل\", found \"يسجل\" (code point 1: "
                       "U+064A where U+062A is expected)"),
        QStringLiteral("xx live.record: shared text: \"تسجيل\" is also the text of records.status.recording, "
                       "which the facts do not list as one row"),
        QStringLiteral("xx common.done: shared text: \"مكتمل\" is also the text of records.status.complete, "
                       "which the facts do not list as one row"),
        QStringLiteral("xx (table): counts: ownTexts is 10, the facts say 11"),
        QStringLiteral("xx (table): counts: ownPlainTexts is 7, the facts say 8"),
        QStringLiteral("xx (table): counts: keysShowingEnglish is 1, the facts say 0"),
        QStringLiteral("xx tray.show: product name: does not name \"Vistaro\" as written"),
        QStringLiteral("xx common.ok: not English: the facts say it is the English text: expected \"OK\", "
                       "found \"حسنًا\" (code point 1: U+062D where U+004F is expected)"),
        QStringLiteral("xx live.title: not English: left as the English text \"Webcam\""),
        QStringLiteral(
            "xx pair.title: questions end with the Arabic question mark: \"الاقتران بجهاز {1}?\" has "
            "\"?\" at code point 19")};
    EXPECT_EQ(check(QStringLiteral("broken.json")).join(u'\n').toStdString(),
              expected.join(u'\n').toStdString());
}

} // namespace

// The texts as the program shows them, read through the lookup with the language made active.
TEST(LanguageTablesLookup, ShowsTheActiveLanguageWithItsArguments) {
    const struct {
        AppLocale locale;
        TextKey key;
        QStringList arguments;
        QString expected;
    } cases[] = {
        {AppLocale::ar,
         TextKey::errorCouldNotPairWith,
         {"Desk"},
         QStringLiteral("تعذر الاقتران بجهاز \u2068Desk\u2069")},
        {AppLocale::ar,
         TextKey::confirmDeleteItem,
         {"photo.jpg"},
         QStringLiteral("هل تريد حذف \u2068photo.jpg\u2069؟")},
        {AppLocale::ar, TextKey::errorDeleteSummary, {"3", "0"}, QStringLiteral("تم الحذف: 3. فشل: 0")},
        {AppLocale::ar, TextKey::liveRecord, {}, QStringLiteral("تسجيل")},
        {AppLocale::cs, TextKey::languageName, {}, QStringLiteral("čeština")},
        {AppLocale::cs, TextKey::liveRecord, {}, QStringLiteral("Nahrávat")},
        {AppLocale::cs,
         TextKey::errorPairingFailedWithCode,
         {"7", "Desk"},
         QStringLiteral("\u2068Desk\u2069: Párování se nezdařilo (chyba #7)")},
        {AppLocale::de,
         TextKey::errorCouldNotPairWith,
         {"Desk"},
         QStringLiteral("Kopplung mit \u2068Desk\u2069 nicht möglich")},
        {AppLocale::de,
         TextKey::noticeSavedToCount,
         {"/home/u/Bilder", "4"},
         QStringLiteral("(4) Gespeichert in \u2068/home/u/Bilder\u2069")},
        {AppLocale::de, TextKey::liveRecording, {}, QStringLiteral("Aufnahme")},
        {AppLocale::de, TextKey::recordStatusRecording, {}, QStringLiteral("Aufnahme läuft")},
        {AppLocale::de,
         TextKey::liveStreamInfo,
         {"30", "720", "H264", "1280"},
         QStringLiteral("1280\u00d7720 @ 30 fps \u2022 \u2068H264\u2069")},
        {AppLocale::de, TextKey::deviceTypeThisDevice, {}, QStringLiteral("Dieses Gerät")},
        {AppLocale::de, TextKey::appName, {}, QStringLiteral("Vistaro")},
        {AppLocale::el,
         TextKey::errorDeviceOffline,
         {"Desk"},
         QStringLiteral("Η συσκευή \u2068Desk\u2069 είναι εκτός σύνδεσης")},
        {AppLocale::el,
         TextKey::confirmDeleteItem,
         {"photo.jpg"},
         QStringLiteral("Διαγραφή \u2068photo.jpg\u2069;")},
        {AppLocale::el, TextKey::liveWebcamNumber, {"2"}, QStringLiteral("Κάμερα 2")},
        {AppLocale::el, TextKey::recordStatusRecording, {}, QStringLiteral("Εγγραφή")},
        {AppLocale::es,
         TextKey::pairConfirmTitle,
         {"Desk"},
         QStringLiteral("¿Emparejar con \u2068Desk\u2069?")},
        {AppLocale::es, TextKey::liveRecording, {}, QStringLiteral("Grabando")},
        {AppLocale::fi,
         TextKey::errorCouldNotPairWith,
         {"Desk"},
         QStringLiteral("Laitteen \u2068Desk\u2069 kanssa ei voitu muodostaa pariliitosta")},
        {AppLocale::fi,
         TextKey::addByIpPortOptional,
         {"41291"},
         QStringLiteral("Portti on valinnainen. Oletus: 41291.")},
        {AppLocale::fi, TextKey::recordGroupSave, {}, QStringLiteral("Tallenna")},
        {AppLocale::fi, TextKey::liveRecord, {}, QStringLiteral("Tallenna")},
        {AppLocale::fr,
         TextKey::errorPairingFailedWithCode,
         {"7", "Desk"},
         QStringLiteral("\u2068Desk\u2069 : Échec du jumelage (erreur #7)")},
        {AppLocale::fr, TextKey::recordStatusRecording, {}, QStringLiteral("Enregistrement en cours")},
        {AppLocale::id,
         TextKey::noticeSavedToCount,
         {"/home/u/Gambar", "4"},
         QStringLiteral("(4) Disimpan ke \u2068/home/u/Gambar\u2069")},
        {AppLocale::id, TextKey::commonOk, {}, QStringLiteral("Oke")},
        {AppLocale::it,
         TextKey::liveStreamInfo,
         {"30", "720", "H264", "1280"},
         QStringLiteral("1280\u00d7720 @ 30 fps \u2022 \u2068H264\u2069")},
        {AppLocale::it, TextKey::deviceTypeThisDevice, {}, QStringLiteral("Questo dispositivo")},
        {AppLocale::ru,
         TextKey::errorCouldNotPairWith,
         {"Desk"},
         QStringLiteral("Не удалось выполнить сопряжение с \u2068Desk\u2069")},
        {AppLocale::ru,
         TextKey::addByIpPortOptional,
         {"41291"},
         QStringLiteral("Порт необязателен. По умолчанию: 41291.")},
        {AppLocale::ru, TextKey::liveRecord, {}, QStringLiteral("Запись")},
        {AppLocale::ru, TextKey::liveRecording, {}, QStringLiteral("Запись")},
        {AppLocale::ru, TextKey::recordStatusFailed, {}, QStringLiteral("Ошибка")},
        {AppLocale::ru, TextKey::commonOk, {}, QStringLiteral("\u041e\u041a")},
        {AppLocale::sv, TextKey::recordStatusComplete, {}, QStringLiteral("Klar")},
        {AppLocale::sv, TextKey::liveRecording, {}, QStringLiteral("Spelar in")},
        {AppLocale::tr,
         TextKey::errorCouldNotPairWith,
         {"Desk"},
         QStringLiteral("\u2068Desk\u2069 ile eşleştirilemedi")},
        {AppLocale::tr,
         TextKey::noticeSavedToCount,
         {"/home/u/Resimler", "4"},
         QStringLiteral("(4) \u2068/home/u/Resimler\u2069 klasörüne kaydedildi")},
        {AppLocale::tr, TextKey::recordGroupSave, {}, QStringLiteral("Kaydet")},
        {AppLocale::tr, TextKey::liveRecord, {}, QStringLiteral("Kaydet")},
        {AppLocale::uk,
         TextKey::errorDeleteSummary,
         {"3", "1"},
         QStringLiteral("Видалено: 3. Не вдалося: 1")},
        {AppLocale::uk, TextKey::recordStatusFailed, {}, QStringLiteral("Помилка")},
        {AppLocale::zhHans,
         TextKey::errorCouldNotPairWith,
         {"Desk"},
         QStringLiteral("无法与 \u2068Desk\u2069 配对")},
        {AppLocale::zhHans,
         TextKey::addByIpPortOptional,
         {"41291"},
         QStringLiteral("端口是可选的。默认值：41291。")},
        {AppLocale::zhHans,
         TextKey::noticePairingRequestSent,
         {"Desk"},
         QStringLiteral("已向 \u2068Desk\u2069 发送配对请求")},
        {AppLocale::zhHans, TextKey::liveRecord, {}, QStringLiteral("录制")},
        {AppLocale::zhHans, TextKey::languageName, {}, QStringLiteral("简体中文")},
        {AppLocale::zhHant,
         TextKey::noticePairingRequestSent,
         {"Desk"},
         QStringLiteral("已傳送配對要求至 \u2068Desk\u2069")},
        {AppLocale::zhHant,
         TextKey::errorPairingFailedWithCode,
         {"7", "Desk"},
         QStringLiteral("\u2068Desk\u2069：配對失敗 (錯誤 #7)")},
        {AppLocale::zhHant, TextKey::liveRecord, {}, QStringLiteral("錄影")},
        {AppLocale::zhHant, TextKey::languageName, {}, QStringLiteral("繁體中文")},
        {AppLocale::zhHant, TextKey::appName, {}, QStringLiteral("Vistaro")},
    };
    TranslationRegistry registry(languageFolder());
    for (const auto& c : cases) {
        awaitTask(registry.applyGivenLocale(c.locale));
        EXPECT_EQ(registry.text(c.key, c.arguments), c.expected)
            << languageTag(c.locale).toStdString() << " " << textKeyInfo(c.key).path.data();
    }
}
