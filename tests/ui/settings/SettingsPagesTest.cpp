#include "core/PreferencesStore.h"
#include "i18n/Translations.h"
#include "support/LoggerLines.h"
#include "support/TestSupport.h"
#include "ui/settings/AboutModel.h"
#include "ui/settings/FakeSettingsServices.h"
#include "ui/settings/LanguageModel.h"
#include "ui/settings/NetworkLogModel.h"
#include "ui/settings/SettingsScreenModel.h"

#include <QGlyphRun>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTextLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The settings pages as QML builds them over the real view models (fake services): what a row shows
// follows the settings, and what a row or button does reaches them.
class SettingsPagesTest : public ::testing::Test {
protected:
    // QML singletons are handed over once per process, so the models live as long as the suite.
    struct Program {
        QTemporaryDir dir;
        PersistenceService persistence{
            PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
            dir.filePath(QStringLiteral("Records")), QString(), translationsLocaleControl()};
        SettingsNotifier settings{persistence};
        FakeSettingsServices services;
        NetworkLogNotifier log;
        DynamicPaletteNotifier palette;
        SettingsScreenModel screen{settings, services, palette};
        LanguageModel languages{settings, services};
        NetworkLogModel networkLog{
            log, settings, services,
            NetworkLogModel::System{.programPath = QStringLiteral("/usr/bin/vistaro"),
                                    .arguments = {},
                                    .localeName = [] { return QStringLiteral("en_US"); }}};
        AboutModel about{QStringLiteral("1.0.0")};
        QQmlEngine engine;
    };

    static void SetUpTestSuite() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        awaitTask(applyGivenLocale(AppLocale::en));
        program = new Program;
        program->screen.registerForQml();
        program->languages.registerForQml();
        program->networkLog.registerForQml();
        program->about.registerForQml();
    }
    static void TearDownTestSuite() {
        delete program;
        program = nullptr;
    }

    // `properties` are more bindings of the page, after its size.
    std::unique_ptr<QQuickItem> load(const char* type, const char* properties = "") {
        QQmlComponent component(&program->engine);
        component.setData(
            QByteArray("import QtQuick\nimport QtQuick.Controls.Material\nimport Vistaro.SettingsPages\n") +
                type + " { width: 600; height: 900; " + properties + " }",
            QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        return item;
    }

    // Through the visual tree too: a repeater's items have no object parent.
    static QQuickItem* find(QQuickItem* root, const char* name) {
        if (root->objectName() == QLatin1String(name))
            return root;
        if (QQuickItem* child = root->findChild<QQuickItem*>(QString::fromLatin1(name)))
            return child;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }

    static inline Program* program = nullptr;
    SettingsNotifier& settings = program->settings;
};

TEST_F(SettingsPagesTest, TheRowsShowAndChangeTheSettings) {
    const std::unique_ptr<QQuickItem> page = load("SettingsPage");
    ASSERT_TRUE(page);
    QQuickItem* portRow = find(page.get(), "portRow");
    ASSERT_TRUE(portRow);
    EXPECT_EQ(portRow->property("subtitle").toString(), QStringLiteral("41291"));
    settings.setPort(50000);
    EXPECT_EQ(portRow->property("subtitle").toString(), QStringLiteral("50000"));
    settings.setPort(41291);

    // A switch row asks for the negated value, which is stored and comes back into the row.
    QQuickItem* blockRow = find(page.get(), "blockUnpairedRow");
    ASSERT_TRUE(blockRow);
    EXPECT_FALSE(blockRow->property("value").toBool());
    QMetaObject::invokeMethod(blockRow, "clicked");
    EXPECT_TRUE(settings.state().blockUnpaired);
    EXPECT_TRUE(blockRow->property("value").toBool());
    settings.setBlockUnpaired(false);

    // The theme row names the mode and its buttons choose one.
    QQuickItem* themeRow = find(page.get(), "themeRow");
    ASSERT_TRUE(themeRow);
    EXPECT_EQ(themeRow->property("subtitle").toString(), QStringLiteral("System"));
    QQuickItem* dark = find(themeRow, "mode_dark");
    ASSERT_TRUE(dark);
    ASSERT_TRUE(QMetaObject::invokeMethod(dark, "clicked")) << dark->metaObject()->className();
    EXPECT_EQ(settings.state().themeMode, ThemeMode::dark);
    EXPECT_EQ(themeRow->property("subtitle").toString(), QStringLiteral("Dark"));
    settings.setThemeMode(ThemeMode::system);

    QQuickItem* accentRow = find(page.get(), "accentRow");
    ASSERT_TRUE(accentRow);
    EXPECT_EQ(accentRow->property("subtitle").toString(), QStringLiteral("Dynamic"));
    EXPECT_EQ(find(accentRow, "accentSwatch")->property("color").value<QColor>(), QColor(0x54, 0x6e, 0x7a));
    EXPECT_EQ(find(page.get(), "languageRow")->property("subtitle").toString(), QStringLiteral("System"));
}

// The title sits on the page's surface, so it takes the surface's text colour in either brightness.
TEST_F(SettingsPagesTest, TheTitleHasThePagesTextColourInBothThemes) {
    for (const char* theme : {"Material.theme: Material.Light", "Material.theme: Material.Dark"}) {
        const QByteArray properties =
            QByteArray("standalone: true; readonly property color ink: Material.foreground; ") + theme;
        const std::unique_ptr<QQuickItem> page = load("SettingsPage", properties.constData());
        ASSERT_TRUE(page);
        QQuickItem* title = find(page.get(), "settingsTitle");
        ASSERT_TRUE(title) << theme;
        EXPECT_EQ(title->property("color").value<QColor>(), page->property("ink").value<QColor>()) << theme;
    }
}

// QML reports a binding loop as a warning that names the file; the page lays itself out without one,
// on a page of its own and inside the shell.
TEST_F(SettingsPagesTest, ThePageLaysOutWithoutWarnings) {
    for (const char* properties : {"standalone: true", "standalone: false"}) {
        const LoggerLines warnings("default", QtWarningMsg);
        const std::unique_ptr<QQuickItem> page = load("SettingsPage", properties);
        ASSERT_TRUE(page);
        EXPECT_TRUE(warnings.lines().filter(QStringLiteral("SettingsPage.qml")).isEmpty())
            << properties << ": " << warnings.lines().join(u'\n').toStdString();
    }
}

TEST_F(SettingsPagesTest, TheNetworkDialogSavesWhatWasTyped) {
    QQmlComponent component(&program->engine);
    component.setData(
        "import QtQuick\nimport Vistaro.SettingsPages\nimport Vistaro.Models\n"
        "Item { property var dialog: NetworkSettingsDialog { form: SettingsScreen.networkForm() } }",
        QUrl());
    const std::unique_ptr<QObject> holder(component.create());
    ASSERT_TRUE(holder) << component.errorString().toStdString();
    QObject* dialog = holder->property("dialog").value<QObject*>();
    ASSERT_TRUE(dialog);
    QObject* port = dialog->findChild<QObject*>(QStringLiteral("portField"));
    QObject* group = dialog->findChild<QObject*>(QStringLiteral("groupField"));
    ASSERT_TRUE(port && group);
    EXPECT_EQ(port->property("text").toString(), QStringLiteral("41291"));
    EXPECT_EQ(group->property("text").toString(), QStringLiteral("224.0.0.192"));
    port->setProperty("text", QStringLiteral("50001"));
    group->setProperty("text", QStringLiteral("239.0.0.9:6000"));
    QMetaObject::invokeMethod(dialog, "save");
    EXPECT_EQ(settings.state().port, 50001);
    EXPECT_EQ(settings.state().multicastGroup, QStringLiteral("239.0.0.9"));
    EXPECT_EQ(settings.state().multicastPort, 6000);
    ASSERT_TRUE(waitUntil([] { return !program->screen.restarting(); }));
    EXPECT_TRUE(program->services.calls.contains(QStringLiteral("restartServerWith My Device 50001")));
}

TEST_F(SettingsPagesTest, TheLogButtonsWaitForALine) {
    const std::unique_ptr<QQuickItem> page = load("NetworkLogInfoPage");
    ASSERT_TRUE(page);
    QQuickItem* copy = find(page.get(), "copyLogButton");
    QQuickItem* empty = find(page.get(), "emptyLog");
    ASSERT_TRUE(copy && empty);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(empty->isVisible() || empty->property("visible").toBool());
    program->log.addLog(QStringLiteral("Found <b>Desk</b>"));
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(empty->property("visible").toBool());
    program->log.clearLog();
    EXPECT_FALSE(copy->isEnabled());
}

// Whether every character of `text`, as `font` writes it (the style writes tab texts in capitals), has
// a glyph in the fonts on the system rather than the empty box.
bool hasAllGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return std::ranges::all_of(runs, [](const QGlyphRun& run) { return !run.glyphIndexes().contains(0); });
}

TEST_F(SettingsPagesTest, TheNetworkPageTabsShowTheirSymbols) {
    const std::unique_ptr<QQuickItem> page = load("NetworkLogInfoPage");
    ASSERT_TRUE(page);
    for (const char* name : {"logTab", "infoTab"}) {
        QQuickItem* tab = find(page.get(), name);
        ASSERT_TRUE(tab) << name;
        EXPECT_TRUE(hasAllGlyphs(tab->property("text").toString(), tab->property("font").value<QFont>()))
            << name;
    }
}

} // namespace
