#include "core/PreferencesStore.h"
#include "core/theme/ActiveTheme.h"
#include "i18n/Translations.h"
#include "startup/ErrorSnack.h"
#include "support/TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The root view as the program loads it, with a control placed inside it that reads what every screen
// inherits from the root: text direction (its `mirrored`), locale, Material theme and accent, and a
// translated text.
class RootViewTest : public ::testing::Test {
protected:
    // The settings and the theme over them are the process's own, as in the program: QML singletons
    // are registered once, for one engine.
    struct Program {
        QTemporaryDir dir;
        PersistenceService persistence{
            PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))), QString(), QString(),
            LocaleControl{}};
        SettingsNotifier settings{persistence};
        ActiveTheme theme{settings, std::nullopt};
        ErrorSnack errorSnack{nullptr};
        QQmlEngine engine;
    };

    static void SetUpTestSuite() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        program = new Program;
        program->theme.registerForQml();
        program->errorSnack.registerForQml();
    }
    static void TearDownTestSuite() {
        delete program;
        program = nullptr;
    }

    void SetUp() override {
        QQmlComponent rootComponent(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/Root/Root.qml")));
        root.reset(qobject_cast<QQuickItem*>(rootComponent.create()));
        ASSERT_TRUE(root) << rootComponent.errorString().toStdString();

        QQmlComponent probeComponent(&engine);
        probeComponent.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Controls.Material
            import Vistaro.I18n
            Control {
                property string localeName: locale.name
                property bool dark: Material.theme === Material.Dark
                property color accent: Material.accent
                property string cancel: I18n.tr.text("common.cancel")
            }
        )",
                               QUrl());
        probe.reset(qobject_cast<QQuickItem*>(probeComponent.beginCreate(engine.rootContext())));
        ASSERT_TRUE(probe) << probeComponent.errorString().toStdString();
        probe->setParentItem(root.get());
        probeComponent.completeCreate();
    }

    void TearDown() override {
        probe.reset();
        awaitTask(applyGivenLocale(AppLocale::en));
    }

    static Program* program;
    SettingsNotifier& settings = program->settings;
    QQmlEngine& engine = program->engine;
    std::unique_ptr<QQuickItem> root;
    std::unique_ptr<QQuickItem> probe;
};

RootViewTest::Program* RootViewTest::program = nullptr;

TEST_F(RootViewTest, TheLanguageSetsDirectionLocaleAndTextsBelowTheRoot) {
    struct Case {
        AppLocale locale;
        bool mirrored;
        const char* localeName;
        QString cancel;
    };
    for (const Case& c : {Case{AppLocale::ar, true, "ar", QStringLiteral("إلغاء")},
                          Case{AppLocale::de, false, "de", QStringLiteral("Abbrechen")},
                          Case{AppLocale::en, false, "en", QStringLiteral("Cancel")}}) {
        awaitTask(applyGivenLocale(c.locale));
        const QString name = languageTag(c.locale);
        EXPECT_EQ(probe->property("mirrored").toBool(), c.mirrored) << name.toStdString();
        EXPECT_TRUE(probe->property("localeName").toString().startsWith(QLatin1StringView(c.localeName)))
            << probe->property("localeName").toString().toStdString();
        EXPECT_EQ(probe->property("cancel").toString(), c.cancel) << name.toStdString();
    }
}

TEST_F(RootViewTest, TheThemeReachesTheControlsBelowTheRoot) {
    settings.setThemeMode(ThemeMode::dark);
    settings.setPrimaryColor(QColor(0x00, 0x96, 0x88));
    EXPECT_TRUE(probe->property("dark").toBool());
    EXPECT_EQ(probe->property("accent").value<QColor>(), QColor(0x00, 0x96, 0x88));

    settings.setThemeMode(ThemeMode::light);
    EXPECT_FALSE(probe->property("dark").toBool());
}

TEST_F(RootViewTest, ARaisedErrorShowsInTheKitsSnackBarOverTheWindow) {
    // Only the root in the window hears the error: the fixture's root has no window to show it in.
    probe.reset();
    root.reset();
    QQuickView view(&engine, nullptr);
    view.setSource(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Vistaro/Root/Root.qml")));
    ASSERT_TRUE(view.errors().isEmpty()) << view.errors().first().toString().toStdString();
    view.show();

    program->errorSnack.show(QStringLiteral("Could not start the server"));
    QQuickItem* host = nullptr;
    for (QQuickItem* child : view.contentItem()->childItems())
        if (child->objectName() == u"snackHost")
            host = child;
    ASSERT_NE(host, nullptr);
    const auto* bar = host->property("current").value<QObject*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("text").toString(), QStringLiteral("Could not start the server"));
    EXPECT_EQ(bar->property("icon").toString(), QStringLiteral("error"));
    EXPECT_TRUE(bar->property("showCloseIcon").toBool());
}

} // namespace
