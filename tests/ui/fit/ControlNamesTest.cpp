/*
 * Builds small QML screens in memory, runs findUnnamedControlsAndBrokenIcons over them and
 * compares the reported items by object name. The first test checks a mixed screen, the second a
 * font family that cannot be found. The outcome depends on the fonts of the machine: without
 * "Material Icons" installed, the shown icons with known names would be reported too.
 */
#include "ui/fit/ControlNames.h"

#include "support/TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString iconFamily = QStringLiteral("Material Icons");

// The caller owns the returned item and must declare the engine before it, so that the engine is
// destroyed last. A QML error gives null here and only records a failure, which is why callers
// assert on the result again.
std::unique_ptr<QQuickItem> make(QQmlEngine& engine, const char* qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    EXPECT_TRUE(root) << component.errorString().toStdString();
    return root;
}

// Cuts each message at its first colon and keeps what follows the last slash of the path:
// ".../iconOnly: a control without a name" becomes "iconOnly". Object names in these screens must
// therefore hold neither character.
QStringList itemsNamedIn(const QStringList& problems) {
    QStringList names;
    for (const QString& problem : problems)
        names.append(problem.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('/'), -1));
    return names;
}

// One screen with a control of each kind; the finder names exactly the controls nobody could name
// and the icons the font does not draw.
TEST(ControlNames, FindsUnnamedControlsAndUnknownIconsAndNothingElse) {
    QQmlEngine engine;
    const std::unique_ptr<QQuickItem> root = make(engine, R"(
        import QtQuick
        import QtQuick.Controls
        Column {
            width: 400; height: 600
            Button { objectName: "withText"; text: "OK" }
            ToolButton {
                objectName: "iconOnly"
                contentItem: Text { font.family: "Material Icons"; text: "menu" }
            }
            ToolButton {
                objectName: "iconWithName"
                Accessible.name: "Menu"
                contentItem: Text { font.family: "Material Icons"; text: "menu" }
            }
            ItemDelegate { objectName: "blankName"; Accessible.name: "  " }
            ToolButton { objectName: "glyphOnly"; text: "\u27F3" }
            Rectangle { objectName: "customButton"; width: 40; height: 40; Accessible.role: Accessible.Button }
            Rectangle {
                objectName: "namedCustomButton"; width: 40; height: 40
                Accessible.role: Accessible.Button; Accessible.name: "Studio"
            }
            ToolButton { objectName: "hiddenButton"; visible: false }
            Text { objectName: "knownIcon"; font.family: "Material Icons"; text: "videocam" }
            Text { objectName: "unknownIcon"; font.family: "Material Icons"; text: "no_such_icon" }
            Text { objectName: "plainText"; text: "videocam" }
        }
    )");
    ASSERT_TRUE(root);
    // The order is that of the walk, a parent before its children and siblings as declared. The
    // icon inside iconOnly does not name its button, because only the button's own accessible name
    // and text are read.
    EXPECT_EQ(
        itemsNamedIn(findUnnamedControlsAndBrokenIcons(root.get(), iconFamily)),
        (QStringList{QStringLiteral("iconOnly"), QStringLiteral("blankName"), QStringLiteral("glyphOnly"),
                     QStringLiteral("customButton"), QStringLiteral("unknownIcon")}));
}

// Icons of a font that is not installed are all reported, even with a known name.
TEST(ControlNames, ReportsIconsOfAFontThatIsNotInstalled) {
    QQmlEngine engine;
    const std::unique_ptr<QQuickItem> root = make(engine, R"(
        import QtQuick
        Item {
            width: 100; height: 100
            Text { objectName: "icon"; font.family: "No Such Icon Font"; text: "menu" }
        }
    )");
    ASSERT_TRUE(root);
    const QStringList problems =
        findUnnamedControlsAndBrokenIcons(root.get(), QStringLiteral("No Such Icon Font"));
    // Asserted, not expected, because first() on an empty list is undefined.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains(QLatin1String("not installed"))) << problems.first().toStdString();
}

} // namespace
