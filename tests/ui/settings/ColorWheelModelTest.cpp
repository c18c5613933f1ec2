/*
 * Checks the colour wheel twice: the bare model is driven with coordinates through press, drag and
 * release, and then the QML wheel gets real mouse events in a window. Positions go in and colours
 * come out, while setColor runs the other way and is checked by where the two markers land. The
 * expected numbers all come from one layout 216 wide, so a change to the wheel's proportions means
 * changing them together. The picked signal is counted throughout, because a colour set from
 * outside must not look like one chosen by the user.
 */
#include "ui/settings/ColorWheelModel.h"

#include "support/TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The wheel 216 wide: its centre, the middle of its ring (100 from the centre) and its square's corners
// (48 and 168).
constexpr qreal centre = 108;

// Takes the hue in degrees, so 270 becomes 0.75 for QColor. Results are compared through rgb(),
// since QColor's own equality also compares the colour model and an HSV colour would differ from
// the same colour held as RGB.
QColor hsv(qreal hue, qreal saturation, qreal value) {
    return QColor::fromHsvF(float(hue / 360), float(saturation), float(value));
}

void expectNear(const QPointF& actual, const QPointF& expected, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << what;
}

TEST(ColorWheelModelTest, APressOnTheRingPicksItsHueAndInTheSquareSaturationAndValue) {
    struct Case {
        const char* where;
        QPointF at;
        QColor picked;
    };
    // Order matters: the square keeps the hue the ring chose last, so its four cases expect the
    // 270 left by six o'clock. White and black come before the middle, which shows that picking a
    // colour without a hue does not lose it. Hue grows anticlockwise from three o'clock although y
    // grows downwards.
    const Case cases[] = {
        {"ring at three o'clock", {centre + 100, centre}, hsv(0, 1, 1)},
        {"ring at twelve o'clock", {centre, centre - 100}, hsv(90, 1, 1)},
        {"ring at nine o'clock", {centre - 100, centre}, hsv(180, 1, 1)},
        {"ring at six o'clock, its outer edge", {centre, centre + 108}, hsv(270, 1, 1)},
        {"square, top left", {48, 48}, hsv(270, 0, 1)},
        {"square, top right", {168, 48}, hsv(270, 1, 1)},
        {"square, bottom left", {48, 168}, hsv(270, 0, 0)},
        {"square, middle", {centre, centre}, hsv(270, 0.5, 0.5)},
    };
    ColorWheelModel wheel;
    wheel.setColor(Qt::red);
    QSignalSpy picked(&wheel, &ColorWheelModel::picked);
    for (const Case& c : cases) {
        ASSERT_TRUE(wheel.press(c.at.x(), c.at.y())) << c.where;
        wheel.release();
        EXPECT_EQ(wheel.color().rgb(), c.picked.rgb()) << c.where;
        // One press gives one signal, and the release adds none.
        EXPECT_EQ(picked.size(), 1) << c.where;
        picked.clear();
    }
}

TEST(ColorWheelModelTest, OnlyTheRingAndTheSquareTakeAPress) {
    ColorWheelModel wheel;
    wheel.setColor(Qt::blue);
    QSignalSpy picked(&wheel, &ColorWheelModel::picked);
    const QPointF elsewhere[] = {
        {2, 2},                 // the corner outside the ring
        {centre, centre - 70},  // between the square and the ring
        {centre + 109, centre}, // just beyond the ring
    };
    // The ring ends 108 from the centre, so 109 is refused while the six o'clock case above still
    // counts at exactly 108.
    for (const QPointF& at : elsewhere) {
        EXPECT_FALSE(wheel.press(at.x(), at.y())) << at.x() << "," << at.y();
        // A refused press must not start a drag: if it did, this move to the middle of the square
        // would pick half saturation and value.
        wheel.drag(centre, centre);
    }
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(wheel.color().rgb(), QColor(Qt::blue).rgb());
}

TEST(ColorWheelModelTest, ADragStaysWithThePartItBeganOn) {
    ColorWheelModel wheel;
    wheel.setColor(Qt::red);
    // Begun on the ring, a drag across the square still turns the hue only.
    ASSERT_TRUE(wheel.press(centre, centre - 100));
    // The point is 30 left of the centre and 1 below it, well inside the square. Below the
    // horizontal on the left side adds to 180, and atan(1/30) is about 1.91 degrees.
    wheel.drag(centre - 30, centre + 1);
    EXPECT_NEAR(wheel.color().hsvHueF() * 360, 180 + 1.91, 0.5);
    EXPECT_EQ(wheel.color().hsvSaturationF(), 1);
    wheel.release();
    // Begun in the square, a drag beyond it stops at its edges.
    ASSERT_TRUE(wheel.press(centre, centre));
    // Each coordinate is clamped by itself: -50 becomes 48 and 500 becomes 168, the corner of no
    // saturation and no value. The next drag swaps them and reaches the opposite corner.
    wheel.drag(-50, 500);
    EXPECT_EQ(wheel.squareMarker(), QPointF(48, 168));
    wheel.drag(500, -50);
    EXPECT_EQ(wheel.squareMarker(), QPointF(168, 48));
    wheel.release();
    // Released, moves pick nothing.
    QSignalSpy picked(&wheel, &ColorWheelModel::picked);
    wheel.drag(48, 48);
    EXPECT_EQ(picked.count(), 0);
}

TEST(ColorWheelModelTest, AGivenColourPlacesTheMarkersAndGreyKeepsTheHue) {
    ColorWheelModel wheel;
    QSignalSpy picked(&wheel, &ColorWheelModel::picked);
    wheel.setColor(Qt::blue);
    // At 240 degrees the cosine is -0.5 and the sine -0.866; with a radius of 100 and y pointing
    // down that is 50 left of the centre and 86.6 below it.
    expectNear(wheel.ringMarker(), {centre - 50, centre + 86.6025}, "ring at 240 degrees");
    expectNear(wheel.squareMarker(), {168, 48}, "square at full saturation and value");
    EXPECT_EQ(wheel.hueColor().rgb(), QColor(Qt::blue).rgb());

    // Grey names no hue and black no saturation either: the wheel keeps them.
    wheel.setColor(QColor(128, 128, 128));
    EXPECT_EQ(wheel.hueColor().rgb(), QColor(Qt::blue).rgb());
    expectNear(wheel.squareMarker(), {48, 48 + 120 * (1 - 128.0 / 255)}, "grey on the left edge");
    // Saturation 0.25 puts the marker at 48 + 120 * 0.25 = 78. Black then moves it down to 168 but
    // must leave x at 78 and the hue at 180.
    wheel.setColor(QColor::fromHsvF(0.5f, 0.25f, 1));
    wheel.setColor(Qt::black);
    EXPECT_EQ(wheel.hueColor().rgb(), hsv(180, 1, 1).rgb());
    expectNear(wheel.squareMarker(), {48 + 30, 168}, "black keeps the saturation");
    EXPECT_EQ(picked.count(), 0) << "a given colour is no pick";
}

// The wheel as the dialog shows it, pressed and dragged with the mouse in a window.
TEST(ColorWheelTest, TheMousePicksOnTheDrawnWheel) {
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(
        "import QtQuick\nimport Vistaro.SettingsPages\n"
        "ColorWheel { color: \"#ff0000\"; onPicked: chosen => { color = chosen; picks.push(chosen) }\n"
        "             property var picks: [] }",
        QUrl());
    // A visual parent does not own its child, so the pointer does. Declared after the view, the
    // wheel is destroyed before the view's engine.
    std::unique_ptr<QQuickItem> wheel(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(wheel) << component.errorString().toStdString();
    wheel->setParentItem(view.contentItem());
    // The window is as large as the wheel, so mouse positions in the window are also positions on
    // the wheel.
    view.resize(216, 216);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(wheel->width(), 216);
    EXPECT_EQ(wheel->height(), 216);

    // Press and move pick one hue each, 90 and 180, the release picks nothing, and the click in
    // the square's lower right corner picks black: three picks in all.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(108, 8));
    QTest::mouseMove(&view, QPoint(8, 108));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(8, 108));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(168, 168));
    const QVariantList picks = wheel->property("picks").toList();
    ASSERT_EQ(picks.size(), 3);
    EXPECT_EQ(picks[0].value<QColor>().rgb(), hsv(90, 1, 1).rgb());
    EXPECT_EQ(picks[1].value<QColor>().rgb(), hsv(180, 1, 1).rgb());
    EXPECT_EQ(picks[2].value<QColor>().rgb(), hsv(180, 1, 0).rgb());
    QQuickItem* marker = wheel->findChild<QQuickItem*>(QStringLiteral("squareMarker"));
    ASSERT_TRUE(marker);
    // The handler writes the picked black back into the wheel's colour. Black carries no
    // saturation, so a marker still at the right edge shows that the round trip kept it.
    EXPECT_EQ(marker->x() + marker->width() / 2, 168);
    EXPECT_EQ(marker->y() + marker->height() / 2, 168);
}

} // namespace
