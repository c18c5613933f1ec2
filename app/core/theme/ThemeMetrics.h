/*
 * Constant layout and animation values handed to QML as one value type. Every object starts from
 * the same member defaults, so ActiveTheme::metrics() can return a fresh one on each read and
 * still declare the property CONSTANT.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>

// The sizes, durations and curves the screens share, in logical pixels and milliseconds. A curve is
// the list a QML easing of type Easing.BezierSpline takes: the two control points, then the end (1, 1).
struct ThemeMetrics {
    // QML reaches the members through the Q_PROPERTY entries, so a new member stays invisible
    // there until it has an entry of its own.
    Q_GADGET
    QML_VALUE_TYPE(themeMetrics)
    // Below this window width the layout is narrow.
    Q_PROPERTY(int breakpoint MEMBER breakpoint CONSTANT)
    Q_PROPERTY(int pageMaxWidth MEMBER pageMaxWidth CONSTANT)
    Q_PROPERTY(int contentMaxWidth MEMBER contentMaxWidth CONSTANT)
    Q_PROPERTY(int sideNavigationWidth MEMBER sideNavigationWidth CONSTANT)
    Q_PROPERTY(int appBarHeight MEMBER appBarHeight CONSTANT)
    Q_PROPERTY(int navigationBarHeight MEMBER navigationBarHeight CONSTANT)
    Q_PROPERTY(int sheetMaxWidth MEMBER sheetMaxWidth CONSTANT)
    Q_PROPERTY(int dialogContentMaxWidth MEMBER dialogContentMaxWidth CONSTANT)
    Q_PROPERTY(int cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(int pageInset MEMBER pageInset CONSTANT)
    Q_PROPERTY(int cardStyleMinWidth MEMBER cardStyleMinWidth CONSTANT)
    Q_PROPERTY(double hiddenCardOpacity MEMBER hiddenCardOpacity CONSTANT)
    Q_PROPERTY(int themeChange MEMBER themeChange CONSTANT)
    Q_PROPERTY(int welcomeFade MEMBER welcomeFade CONSTANT)
    Q_PROPERTY(int pageSlide MEMBER pageSlide CONSTANT)
    Q_PROPERTY(int placeholderSwitch MEMBER placeholderSwitch CONSTANT)
    Q_PROPERTY(int hiddenSectionFade MEMBER hiddenSectionFade CONSTANT)
    Q_PROPERTY(int scrollToEndDelay MEMBER scrollToEndDelay CONSTANT)
    Q_PROPERTY(int scrollToEnd MEMBER scrollToEnd CONSTANT)
    Q_PROPERTY(int welcomePageChange MEMBER welcomePageChange CONSTANT)
    Q_PROPERTY(int indicatorChange MEMBER indicatorChange CONSTANT)
    Q_PROPERTY(int rowLift MEMBER rowLift CONSTANT)
    Q_PROPERTY(int shimmerPeriod MEMBER shimmerPeriod CONSTANT)
    Q_PROPERTY(QList<double> easeOut MEMBER easeOut CONSTANT)
    Q_PROPERTY(QList<double> easeInOut MEMBER easeInOut CONSTANT)
    Q_PROPERTY(QList<double> emphasized MEMBER emphasized CONSTANT)

public:
    // The bound itself is not narrow: 699 is, 700 is not.
    int breakpoint = 700;
    int pageMaxWidth = 540;
    int contentMaxWidth = 500;
    int sideNavigationWidth = 220;
    int appBarHeight = 56;
    int navigationBarHeight = 80;
    int sheetMaxWidth = 440;
    int dialogContentMaxWidth = 372;
    int cardRadius = 16;
    int pageInset = 16;
    int cardStyleMinWidth = 500;
    // A fraction from 0 to 1, not pixels: at 0.72 the card lets 28 percent of what lies behind it
    // through.
    double hiddenCardOpacity = 0.72;

    int themeChange = 200;
    int welcomeFade = 500;
    int pageSlide = 300;
    int placeholderSwitch = 350;
    int hiddenSectionFade = 500;
    int scrollToEndDelay = 200;
    int scrollToEnd = 700;
    int welcomePageChange = 700;
    int indicatorChange = 250;
    int rowLift = 200;
    int shimmerPeriod = 3000;

    // The first control point lies on the start, so the motion sets off at speed; the second is
    // level with the end, so it slows to a stop.
    QList<double> easeOut{0.0, 0.0, 0.58, 1.0, 1.0, 1.0};
    // Symmetric, as 0.42 = 1 - 0.58: half the time brings half the way.
    QList<double> easeInOut{0.42, 0.0, 0.58, 1.0, 1.0, 1.0};
    // Slow at both ends but weighted to the front: at curve parameter 0.5 the time is 0.375 * 0.4
    // + 0.375 * 0.2 + 0.125 = 0.35 and the progress 0.5, so half the way is done after 35 percent
    // of the time.
    QList<double> emphasized{0.4, 0.0, 0.2, 1.0, 1.0, 1.0};
};
