/*
 * Loads QML screens whose texts have known faults and checks that findUnfittingTexts reports those
 * texts, with the right kind, and no others. The tests cover sizes and edges, then alignment and
 * mirroring, then characters without a glyph, where undrawableCharacters is also called directly.
 * Most cases leave wide margins, since exact text widths vary with the installed fonts.
 */
#include "ui/fit/TextFit.h"

#include "support/TestSupport.h"

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One screen of 200 px with a text of each kind; the finder names exactly the ones that do not fit.
TEST(TextFit, FindsElidedOverflowingAndOffScreenTextsAndNothingElse) {
    // Declared before the items so that it outlives them.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Item {
            width: 200; height: 400
            Column {
                Text { objectName: "fits"; text: "Short" }
                Text { objectName: "fitsInItsBox"; width: 150; text: "Short"; elide: Text.ElideRight }
                Text { objectName: "elided"; width: 40; text: "A rather long label"; elide: Text.ElideRight }
                Text { objectName: "tooWide"; width: 40; text: "A rather long label" }
                Text { objectName: "wraps"; width: 60; text: "A rather long label"; wrapMode: Text.Wrap }
                Text { objectName: "tooTall"; width: 60; height: 12; text: "A rather long label"; wrapMode: Text.Wrap }
                Text { objectName: "hidden"; visible: false; width: 10; text: "A rather long label"; elide: Text.ElideRight }
            }
            Text { objectName: "offScreen"; x: 150; y: 300; text: "A rather long label" }
            Flickable {
                y: 350; width: 200; height: 20; contentWidth: 600
                Text { objectName: "scrolledAway"; x: 400; text: "A rather long label" }
            }
        }
    )",
                      QUrl());
    // The root has no parent, so the test owns it; its children go with it.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();

    QStringList found;
    for (const TextFitProblem& problem : findUnfittingTexts(root.get())) {
        // Joins the last path segment and the number of the kind, so an elided text gives
        // "elided:0" and one comparison covers item, kind and order.
        found.append(problem.path.section(QLatin1Char('/'), -1) + QLatin1Char(':') +
                     QString::number(int(problem.kind)));
        // The description looks its wording up by kind, so this runs the lookup for each kind
        // found here.
        EXPECT_FALSE(problem.describe().isEmpty());
    }
    using Kind = TextFitProblem::Kind;
    // Size and edge faults exclude one another in the finder, so each text appears once. The text
    // at x 150 has only 50 px left before the edge at 200. The one at x 400 is let off because its
    // Flickable's content, 600 px, is wider than its 200 px. "wraps" has no height set and grows
    // with its lines, while "tooTall" is held to 12 px.
    const QStringList expected = {
        QStringLiteral("elided:%1").arg(int(Kind::elided)),
        QStringLiteral("tooWide:%1").arg(int(Kind::tooWide)),
        QStringLiteral("tooTall:%1").arg(int(Kind::tooTall)),
        QStringLiteral("offScreen:%1").arg(int(Kind::offScreen)),
    };
    EXPECT_EQ(found, expected);
}

// Right-aligned text (a mirrored layout) is measured from the right edge of its box, and a text drawn
// mirrored by its transform where it is drawn.
TEST(TextFit, RightAlignedTextIsMeasuredFromTheRight) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The scale about x 20 maps x to 40 - x within the item. A centred text 16 px wide runs from
    // 12 to 28, which become 28 and 12, or 188 and 172 on the screen: swapped, but inside 0 to
    // 200. "inside" ends exactly at 200, within the 1 px of slack, and "past" starts at -150.
    component.setData(R"(
        import QtQuick
        Item {
            width: 200; height: 100
            Text { objectName: "inside"; x: 0; width: 200; horizontalAlignment: Text.AlignRight; text: "Right" }
            Text { objectName: "past"; x: -150; width: 200; horizontalAlignment: Text.AlignLeft; text: "Left" }
            Text {
                objectName: "mirroredInside"; x: 160; width: 40; horizontalAlignment: Text.AlignHCenter; text: "Ab"
                transform: Scale { origin.x: 20; xScale: -1 }
            }
        }
    )",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    const QList<TextFitProblem> problems = findUnfittingTexts(root.get());
    // One entry means that neither the right-aligned nor the mirrored text was reported; it also
    // guards the first() calls below.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().path.endsWith(QLatin1String("past")));
    EXPECT_EQ(problems.first().kind, TextFitProblem::Kind::offScreen);
}

// A character that no installed font has is found, in the text's own font and all its fallbacks;
// the scripts of the program's languages are all drawn.
TEST(TextFit, FindsCharactersThatNoInstalledFontDraws) {
    // `missing` holds the exact characters expected back, in text order; an empty string means
    // that all of them can be drawn.
    struct Case {
        const char* name;
        QString text;
        QString missing;
    };
    // Unassigned in the Greek block: no font has it.
    const QString unassigned = QStringLiteral("\u0378");
    for (const Case& c : {
             Case{"Latin, Greek and Cyrillic", QStringLiteral("Café Ελληνικά Русский"), QString()},
             Case{"Arabic with direction marks", QStringLiteral("\u2068العربية\u2069"), QString()},
             Case{"Japanese", QStringLiteral("日本語のテキスト"), QString()},
             Case{"Korean", QStringLiteral("한국어 텍스트"), QString()},
             Case{"Simplified and Traditional Chinese", QStringLiteral("简体中文 繁體中文"), QString()},
             Case{"a character of no font", QStringLiteral("Box ") + unassigned, unassigned},
         }) {
        // All rows share one expectation, so the trace tells which of them failed.
        SCOPED_TRACE(c.name);
        // The default font rarely covers all these scripts itself, so the rows pass only where
        // fallback fonts for them are installed. The direction marks around the Arabic text are
        // skipped before any glyph is looked up.
        EXPECT_EQ(undrawableCharacters(c.text, QFont()), c.missing);
    }

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        Item {
            width: 300; height: 100
            Text { objectName: "drawn"; text: "한국어" }
            Text { objectName: "boxes"; y: 40; text: "Box \u0378" }
        }
    )",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    const QList<TextFitProblem> problems = findUnfittingTexts(root.get());
    // The glyph check runs apart from the size checks, so "boxes" is reported although it fits its
    // box.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().path.endsWith(QLatin1String("boxes")));
    EXPECT_EQ(problems.first().kind, TextFitProblem::Kind::missingGlyph);
}

} // namespace
