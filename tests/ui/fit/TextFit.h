#pragma once

#include <QList>
#include <QString>

class QQuickItem;

// A text on a screen that the user cannot read whole: cut off with an ellipsis, running past the box
// it was given (wider, or with more lines than fit in its height), or past the window's edge.
struct TextFitProblem {
    enum class Kind { elided, tooWide, tooTall, offScreen };

    Kind kind;
    QString text;
    // Where it is: the object names (or type names) of the item and its ancestors, outermost first.
    QString path;
    double boxWidth;
    double textWidth;

    QString describe() const;
};

// Where an item is: the object names (or type names) of the item and its ancestors, outermost first.
QString itemPath(const QQuickItem* item);

// Every visible text element under `root` whose text does not fit its box, or reaches past the left or
// right edge of `root` (the window's content) outside a row that scrolls sideways.
QList<TextFitProblem> findUnfittingTexts(QQuickItem* root);
