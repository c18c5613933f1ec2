#pragma once

#include "desktop/TrayMenuItem.h"

#include <QList>
#include <QRasterWindow>
#include <QRect>

// The tray icon's menu where the desktop draws none of its own (an X11 tray): a popup window in the
// desktop's palette that takes the pointer and the keyboard while it is open, as a menu does. Up and
// Down move among the entries that can be chosen and wrap around, Return, Enter or Space choose one,
// Escape or a click outside closes it. It closes before it tells which entry was chosen, so the
// receiver may replace its entries or let it go.
class TrayPopupMenu : public QRasterWindow {
    Q_OBJECT
public:
    TrayPopupMenu();

    // Replaces the entries; an open menu closes. Their text is measured when the menu next opens,
    // not here: at a start the first measure would set up the desktop's fonts on the main thread
    // while it still has the view's modules to set up for the loader thread.
    void setItems(const QList<TrayMenuItem>& items);
    // Opens with a corner at the point (the one towards the screen's middle), on the screen there.
    void popup(QPoint globalPosition);
    // Where the open menu's line at this index is drawn, in the window's coordinates.
    QRect lineRect(qsizetype index) const { return lines_.value(index).rect; }

Q_SIGNALS:
    void chosen(TrayEntry entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Line {
        TrayMenuItem item;
        QRect rect;
    };

    bool choosable(qsizetype index) const;
    qsizetype lineAt(QPoint position) const;
    void setCurrent(qsizetype index);
    // The next line that can be chosen from the current one, in the direction given, wrapping.
    void moveCurrent(int step);
    void choose(qsizetype index);
    void close();
    // Measures the lines and sizes the window to them, once after new entries.
    void layOut();

    QList<Line> lines_;
    bool laidOut_ = false;
    qsizetype current_ = -1;
    // The release of the button that opened the menu lands in it; it chooses only once the pointer
    // has moved or a button was pressed inside.
    bool armed_ = false;
    QPoint openedAt_;
};
