/*
 * Switches the language of the whole process and checks that QML bindings, C++ lookups and the
 * application's layout direction follow. The suite writes one small Arabic file and names its
 * folder in the environment before the first test runs. The tests share the process-wide state, so
 * each one first applies the language it needs and waits for that to finish.
 */
#include "i18n/TranslationProvider.h"

#include "i18n/Translations.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The process-wide translations as the program uses them: the free functions from C++ and the I18n
// singleton from QML, over a language folder named by the environment.
class TranslationProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        QFile file(folder_->filePath(QStringLiteral("ar.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Just two texts and the language's name are worded, so a lookup of another key in Arabic
        // has to fall back to English.
        file.write(
            R"({"languageName": "العربية", "common": {"cancel": "إلغاء"}, "notice": {"pairedWith": "تم الاقتران مع {1}"}})");
        file.close();
        qputenv("VISTARO_LANGUAGE_DIR", folder_->path().toUtf8());
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the folder and its file from disk.
        delete folder_;
        folder_ = nullptr;
    }

    // Static because the suite's set-up and tear-down are static and the tests share one folder.
    static QTemporaryDir* folder_;
};

QTemporaryDir* TranslationProviderTest::folder_ = nullptr;

TEST_F(TranslationProviderTest, BindingsFollowTheLanguageSwitch) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // languages[1] is Arabic, the second entry in catalogue order. The argument "Desk {1}" looks
    // like a placeholder and must come out unchanged.
    component.setData(R"(
        import QtQuick
        import Vistaro.I18n
        Item {
            property string cancel: I18n.tr.text("common.cancel")
            property string paired: I18n.tr.text("notice.pairedWith", ["Desk {1}"])
            property string missing: I18n.tr.text("common.close")
            property bool mirrored: I18n.rightToLeft
            property string tag: I18n.languageTag
            property string arabicName: I18n.languages[1].name
            property string localeName: I18n.locale.name
        }
    )",
                      QUrl());
    std::unique_ptr<QObject> item(component.create());
    ASSERT_TRUE(item) << component.errorString().toStdString();
    // Reads from the one item created above, so a new value after a switch proves that the binding
    // was evaluated again.
    const auto read = [&](const char* name) { return item->property(name).toString(); };

    awaitTask(applyStoredLocale(QStringLiteral("en")));
    EXPECT_EQ(read("cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(read("paired"), QStringLiteral("Paired with \u2068Desk {1}\u2069"));
    EXPECT_FALSE(item->property("mirrored").toBool());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    // A language's name comes from its own table. This holds as long as nothing earlier in the
    // process has loaded Arabic.
    EXPECT_EQ(read("arabicName"), QString());

    awaitTask(applyGivenLocale(AppLocale::ar));
    EXPECT_EQ(read("arabicName"), QStringLiteral("العربية"));
    // Compares the language part alone, since a locale name may carry a territory after it, as in
    // "ar_EG".
    EXPECT_EQ(read("localeName").left(2), QStringLiteral("ar"));
    EXPECT_EQ(read("cancel"), QStringLiteral("إلغاء"));
    EXPECT_EQ(read("paired"), QStringLiteral("تم الاقتران مع \u2068Desk {1}\u2069"));
    // The file does not word this key. The English text gets a right-to-left mark in front, or its
    // Latin first letter would turn the line left to right.
    EXPECT_EQ(read("missing"), QStringLiteral("\u200fClose"));
    EXPECT_TRUE(item->property("mirrored").toBool());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(read("tag"), QStringLiteral("ar"));

    awaitTask(applyStoredLocale(QStringLiteral("en")));
    EXPECT_EQ(read("cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(read("tag"), QStringLiteral("en"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(TranslationProviderTest, CxxLookupWithTextAndNumberArguments) {
    awaitTask(applyGivenLocale(AppLocale::en));
    EXPECT_EQ(text(TextKey::errorDeleteSummary, 3, 0), QStringLiteral("Deleted: 3. Failed: 0"));
    // Arguments go by number, not by place in the text: 404 is {1} and "Desk" is {2}, though {2}
    // comes first. The number is not isolated, the name is.
    EXPECT_EQ(text(TextKey::errorPairingFailedWithCode, 404, QStringLiteral("Desk")),
              QStringLiteral("\u2068Desk\u2069: Pairing failed (error #404)"));
    EXPECT_EQ(deviceTypeName(5), QStringLiteral("This Device"));
    EXPECT_EQ(deviceTypeName(9), QStringLiteral("Unknown"));
    EXPECT_EQ(supportedUiLocales().size(), appLocaleCount);
    EXPECT_FALSE(followsSystemLocale());

    // A language whose file is missing is active but shows English.
    awaitTask(applyGivenLocale(AppLocale::ja));
    EXPECT_EQ(currentAppLocale(), AppLocale::ja);
    EXPECT_EQ(displayedAppLocale(), AppLocale::en);
    EXPECT_EQ(text(TextKey::commonCancel), QStringLiteral("Cancel"));
    EXPECT_FALSE(isRightToLeftDisplayed());

    // Which language this gives depends on the machine, so the test looks at the flag alone.
    awaitTask(applyDeviceLocale());
    EXPECT_TRUE(followsSystemLocale());
}
