#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QQuickItem;

// A text on a screen that the user cannot read whole: cut off with an ellipsis, running past the box
// it was given (wider, or with more lines than fit in its height), past the window's edge, or with a
// character that no installed font draws (an empty box on the screen).
struct TextFitProblem {
    enum class Kind { elided, tooWide, tooTall, offScreen, missingGlyph };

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

// Every visible text element under `root` whose text does not fit its box, reaches past the left or
// right edge of `root` (the window's content) outside a row that scrolls sideways, or holds a
// character that neither its font nor any font the text falls back to can draw.
QList<TextFitProblem> findUnfittingTexts(QQuickItem* root);

// The characters of `text` that neither `font` nor any installed font it falls back to can draw.
QString undrawableCharacters(const QString& text, const QFont& font);
