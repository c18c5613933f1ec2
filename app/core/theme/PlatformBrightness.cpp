/*
 * Combines the desktop's stated scheme with the application palette and emits changed only when
 * the resulting brightness flips. Both triggers, a new statement and a palette event, meet in
 * publishIfTurned().
 */
#include "core/theme/PlatformBrightness.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

PlatformBrightness& PlatformBrightness::instance() {
    // Owned by the application object, whose palette it watches.
    static QPointer<PlatformBrightness> made;
    // The pointer turns null when the application object deletes its child, so a later application
    // object gets a new instance rather than a dangling one.
    if (!made)
        made = new PlatformBrightness(QCoreApplication::instance());
    return *made;
}

PlatformBrightness::PlatformBrightness(QObject* parent)
    : QObject(parent)
    , published_(current()) {
    if (parent)
        parent->installEventFilter(this);
}

Brightness PlatformBrightness::current() const {
    if (stated_)
        return *stated_;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF()
               ? Brightness::dark
               : Brightness::light;
}

void PlatformBrightness::setDesktopColorScheme(std::optional<Brightness> scheme) {
    stated_ = scheme;
    publishIfTurned();
}

bool PlatformBrightness::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object also sees events meant for other objects, hence the check
    // of the receiver.
    if (watched == parent() && event->type() == QEvent::ApplicationPaletteChange)
        publishIfTurned();
    return QObject::eventFilter(watched, event);
}

void PlatformBrightness::publishIfTurned() {
    const Brightness now = current();
    if (now == published_)
        return;
    published_ = now;
    Q_EMIT changed();
}
