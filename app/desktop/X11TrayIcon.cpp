#include "desktop/X11TrayIcon.h"

#include "desktop/AppIcon.h"
#include "desktop/ScreenPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <qpa/qplatformnativeinterface.h>

namespace {

constexpr int iconSize = 22; // the tray sets the size it gives; this is where it starts
constexpr int toolTipDelayMs = 700;

bool onX11() {
    return QGuiApplication::platformName() == u"xcb";
}

// The program's name in a small window beside the pointer while it rests on the icon.
class TrayToolTip : public QRasterWindow {
public:
    TrayToolTip() { setFlags(Qt::ToolTip | Qt::FramelessWindowHint); }

    // Measured as it shows, as the menu is when it opens: at a start there is nothing to measure.
    void showBeside(QPoint pointer) {
        const QFontMetrics metrics(QGuiApplication::font());
        resize(metrics.horizontalAdvance(text()) + 12, metrics.height() + 6);
        const QRect room = moveToScreenAt(*this, pointer);
        QPoint corner = pointer + QPoint(0, 20);
        if (corner.y() + height() > room.bottom())
            corner.ry() = pointer.y() - 20 - height();
        setPosition(keptWithin(corner, size(), room));
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QPalette palette = QGuiApplication::palette();
        QPainter painter(this);
        painter.setFont(QGuiApplication::font());
        const QRect whole(QPoint(0, 0), size());
        painter.fillRect(whole, palette.color(QPalette::ToolTipBase));
        painter.setPen(palette.color(QPalette::ToolTipText));
        painter.drawRect(whole.adjusted(0, 0, -1, -1));
        painter.drawText(whole, Qt::AlignCenter, text());
    }

private:
    static QString text() { return QStringLiteral("Vistaro"); }
};

} // namespace

// The window the tray embeds. The toolkit's X11 layer knows a tray icon's window by this name: it
// asks the tray to dock it when shown and draws it over the tray's own background.
class X11TrayIconWindow : public QRasterWindow {
public:
    explicit X11TrayIconWindow(X11TrayIcon& icon)
        : icon_(icon) {
        setObjectName(QStringLiteral("QSystemTrayIconSysWindow"));
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        setFormat(format);
        // The tray sizes the icon from its smallest size.
        setMinimumSize(QSize(iconSize, iconSize));
        resize(iconSize, iconSize);
        toolTipTimer_.setSingleShot(true);
        toolTipTimer_.setInterval(toolTipDelayMs);
        QObject::connect(&toolTipTimer_, &QTimer::timeout, [this] { toolTip_.showBeside(QCursor::pos()); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect whole(QPoint(0, 0), size());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(whole, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        appIcon().paint(&painter, whole);
    }

    void mousePressEvent(QMouseEvent* event) override {
        hideToolTip();
        if (event->button() == Qt::LeftButton)
            Q_EMIT icon_.clicked();
        else if (event->button() == Qt::RightButton)
            icon_.menu().popup(event->globalPosition().toPoint());
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::Enter)
            toolTipTimer_.start();
        else if (event->type() == QEvent::Leave)
            hideToolTip();
        return QRasterWindow::event(event);
    }

private:
    void hideToolTip() {
        toolTipTimer_.stop();
        toolTip_.hide();
    }

    X11TrayIcon& icon_;
    TrayToolTip toolTip_;
    QTimer toolTipTimer_;
};

X11TrayIcon::X11TrayIcon() {
    connect(&menu_, &TrayPopupMenu::chosen, this, &TrayPresence::chosen);
    if (!onX11())
        return;
    // The X11 layer tells when a tray starts or ends on a screen.
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(trayChanged(QScreen*)));
    showIfTrayIsThere();
}

X11TrayIcon::~X11TrayIcon() = default;

bool X11TrayIcon::trayIsThere() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    return onX11() && native && screen && native->nativeResourceForScreen("traywindow", screen);
}

void X11TrayIcon::setMenu(const QList<TrayMenuItem>& items) {
    menu_.setItems(items);
}

void X11TrayIcon::trayChanged(QScreen*) {
    // A tray that went takes its embedded window with it; the next one gets a new one.
    window_.reset();
    showIfTrayIsThere();
}

void X11TrayIcon::showIfTrayIsThere() {
    if (!trayIsThere())
        return;
    window_ = std::make_unique<X11TrayIconWindow>(*this);
    window_->show();
}
