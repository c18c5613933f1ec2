/*
 * Draws and runs a popup menu in a plain raster window, with its own layout, highlight and input
 * handling. setItems() stores the lines, and popup() measures them if needed, places the window
 * and shows it; the pointer and keyboard are grabbed once the window is exposed. Mouse and keys
 * both steer current_, the highlighted line or -1, and end in choose(), which closes the menu
 * before emitting chosen(). Every way of closing goes through close(), which gives the grabs back.
 */
#include "desktop/TrayPopupMenu.h"

#include "desktop/ScreenPlacement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleHints>

namespace {

constexpr int frame = 4;        // above the first line and below the last
constexpr int sidePadding = 14; // before and after each label
constexpr int separatorHeight = 9;
constexpr int narrowest = 160;

} // namespace

TrayPopupMenu::TrayPopupMenu() {
    setFlags(Qt::Popup | Qt::FramelessWindowHint);
}

void TrayPopupMenu::setItems(const QList<TrayMenuItem>& items) {
    // An open menu must not go on showing lines whose rectangles are gone; popup() later resets
    // the highlight.
    close();
    lines_.clear();
    for (const TrayMenuItem& item : items)
        lines_.append({item, QRect()});
    laidOut_ = false;
}

// Stacks the lines from top to bottom. With a font height of 17 a text line takes 27, so entry,
// separator, entry start at 4, 31 and 40, and the window is 67 + 4 = 71 high.
void TrayPopupMenu::layOut() {
    if (laidOut_)
        return;
    laidOut_ = true;
    const QFontMetrics metrics(QGuiApplication::font());
    const int lineHeight = metrics.height() + 10;
    int width = narrowest;
    int top = frame;
    for (Line& line : lines_) {
        const int height = line.item.separator ? separatorHeight : lineHeight;
        line.rect = QRect(0, top, 0, height);
        top += height;
        if (!line.item.separator)
            width = std::max(width, metrics.horizontalAdvance(line.item.label) + 2 * sidePadding);
    }
    // A second pass, because the common width is known only after the widest label has been
    // measured.
    for (Line& line : lines_)
        line.rect.setWidth(width);
    resize(width, top + frame);
}

void TrayPopupMenu::popup(QPoint globalPosition) {
    layOut();
    const QRect room = moveToScreenAt(*this, globalPosition);
    // A menu opens towards the screen's middle, so it never covers the icon that opened it.
    QPoint corner = globalPosition;
    // Left to right, the menu opens to the right and flips when it would pass the edge; right to
    // left, it opens to the left if it fits there. In a 1920 by 1080 room at the origin, a 160 by
    // 71 menu opened at (1900, 1060) passes right() = 1919 and bottom() = 1079, so its corner
    // becomes (1740, 989).
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    if (rightToLeft ? corner.x() - width() >= room.left() : corner.x() + width() > room.right())
        corner.rx() -= width();
    if (corner.y() + height() > room.bottom())
        corner.ry() -= height();
    setPosition(keptWithin(corner, size(), room));
    // Each opening starts with no highlight and unarmed; mouseMoveEvent() measures the pointer's
    // way from openedAt_.
    current_ = -1;
    armed_ = false;
    openedAt_ = globalPosition;
    show();
    requestActivate();
}

void TrayPopupMenu::exposeEvent(QExposeEvent* event) {
    QRasterWindow::exposeEvent(event);
    // Only a mapped window can take the pointer and the keyboard.
    if (isExposed()) {
        setKeyboardGrabEnabled(true);
        setMouseGrabEnabled(true);
    }
}

void TrayPopupMenu::paintEvent(QPaintEvent*) {
    const QPalette palette = QGuiApplication::palette();
    QPainter painter(this);
    painter.setLayoutDirection(QGuiApplication::layoutDirection());
    painter.setFont(QGuiApplication::font());
    painter.fillRect(QRect(QPoint(0, 0), size()), palette.color(QPalette::Window));
    painter.setPen(palette.color(QPalette::Mid));
    // A one-pixel outline reaches one pixel past the rectangle's size, so the size is reduced by
    // one to keep the right and bottom edges inside.
    painter.drawRect(QRect(QPoint(0, 0), size() - QSize(1, 1)));
    for (qsizetype index = 0; index < lines_.size(); ++index) {
        const Line& line = lines_[index];
        if (line.item.separator) {
            const int middle = line.rect.center().y();
            painter.setPen(palette.color(QPalette::Mid));
            painter.drawLine(frame, middle, width() - frame - 1, middle);
            continue;
        }
        QPalette::ColorRole text = QPalette::WindowText;
        if (index == current_) {
            // One pixel is left free at each side so that the highlight does not cover the
            // outline.
            painter.fillRect(line.rect.adjusted(1, 0, -1, 0), palette.color(QPalette::Highlight));
            text = QPalette::HighlightedText;
        }
        painter.setPen(palette.color(line.item.disabled ? QPalette::Disabled : QPalette::Active, text));
        // AlignLeading follows the painter's layout direction, so labels start at the right in
        // right-to-left languages.
        painter.drawText(line.rect.adjusted(sidePadding, 0, -sidePadding, 0),
                         Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, line.item.label);
    }
}

// The range check comes first, so callers may pass the -1 of lineAt() or of an empty highlight.
bool TrayPopupMenu::choosable(qsizetype index) const {
    return index >= 0 && index < lines_.size() && lines_[index].item.key && !lines_[index].item.disabled &&
           !lines_[index].item.separator;
}

// Gives -1 in the frame and outside the window. Separators and disabled lines are found too;
// choosable() sorts them out later.
qsizetype TrayPopupMenu::lineAt(QPoint position) const {
    for (qsizetype index = 0; index < lines_.size(); ++index)
        if (lines_[index].rect.contains(position))
            return index;
    return -1;
}

void TrayPopupMenu::setCurrent(qsizetype index) {
    const qsizetype next = choosable(index) ? index : -1;
    if (next == current_)
        return;
    current_ = next;
    update();
}

void TrayPopupMenu::moveCurrent(int step) {
    const qsizetype count = lines_.size();
    if (count == 0)
        return;
    // With no highlight the start lies just outside the list, so the first step lands on the first
    // or the last line.
    qsizetype index = current_ >= 0 ? current_ : (step > 0 ? -1 : count);
    for (qsizetype tried = 0; tried < count; ++tried) {
        // Adding count keeps the sum from going negative: in three lines, up from 0 gives (0 - 1 +
        // 3) % 3 = 2. Lines that cannot be chosen are stepped over, and after count tries the
        // search ends with the highlight unchanged.
        index = (index + step + count) % count;
        if (choosable(index)) {
            setCurrent(index);
            return;
        }
    }
}

void TrayPopupMenu::choose(qsizetype index) {
    if (!choosable(index))
        return;
    // Copied before the signal, because the receiver may replace the lines.
    const TrayEntry entry = *lines_[index].item.key;
    close();
    Q_EMIT chosen(entry);
}

void TrayPopupMenu::close() {
    if (!isVisible())
        return;
    setMouseGrabEnabled(false);
    setKeyboardGrabEnabled(false);
    hide();
}

void TrayPopupMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        moveCurrent(-1);
        break;
    case Qt::Key_Down:
        moveCurrent(1);
        break;
    case Qt::Key_Home:
        // Forgetting the highlight makes moveCurrent() start from the edge of the list.
        current_ = -1;
        moveCurrent(1);
        break;
    case Qt::Key_End:
        current_ = -1;
        moveCurrent(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        choose(current_);
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        break;
    }
}

void TrayPopupMenu::mouseMoveEvent(QMouseEvent* event) {
    // Small jitters during the opening click must not arm the menu. With a drag distance of 10, a
    // move by (6, 4) adds up to 10 and arms it.
    if ((event->globalPosition().toPoint() - openedAt_).manhattanLength() >=
        QGuiApplication::styleHints()->startDragDistance())
        armed_ = true;
    setCurrent(lineAt(event->position().toPoint()));
}

void TrayPopupMenu::mousePressEvent(QMouseEvent* event) {
    // The pointer is grabbed: a press outside lands here too, and closes the menu.
    if (!QRect(QPoint(0, 0), size()).contains(event->position().toPoint())) {
        close();
        return;
    }
    armed_ = true;
    setCurrent(lineAt(event->position().toPoint()));
}

void TrayPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
    // A release over a separator, the status line or no line at all chooses nothing and leaves the
    // menu open.
    if (armed_)
        choose(lineAt(event->position().toPoint()));
}

void TrayPopupMenu::focusOutEvent(QFocusEvent* event) {
    QRasterWindow::focusOutEvent(event);
    // Another window took the keyboard (the desktop's switcher, say): a menu left open would hold the
    // pointer.
    if (event->reason() == Qt::ActiveWindowFocusReason)
        close();
}
