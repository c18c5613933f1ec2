/*
 * Shows the tray icon and its menu through Qt's platform theme interfaces and turns their signals
 * into clicked() and chosen(). createIfWatched() is the way in and gives null unless both an icon
 * and a menu can be had. The icon receives the menu, and the menu its items, as plain pointers
 * while this object owns them all, so replacing items and tearing down follow a fixed order.
 */
#include "desktop/StatusNotifierIcon.h"

#include "desktop/AppIcon.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>

namespace {

// The bus menu reads "&" as a mnemonic mark unless doubled.
QString menuLabel(const QString& label) {
    // replace() changes the string in place, hence the copy: "R&D" becomes "R&&D", which the menu
    // shows as "R&D".
    QString escaped = label;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace

std::unique_ptr<StatusNotifierIcon> StatusNotifierIcon::createIfWatched() {
    QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    // The theme makes an item only when a watcher is registered on the session bus.
    std::unique_ptr<QPlatformSystemTrayIcon> icon(theme ? theme->createPlatformSystemTrayIcon() : nullptr);
    if (!icon || !icon->isSystemTrayAvailable())
        return nullptr;
    std::unique_ptr<QPlatformMenu> menu(icon->createMenu());
    if (!menu)
        return nullptr;
    // std::make_unique cannot reach the private constructor.
    return std::unique_ptr<StatusNotifierIcon>(new StatusNotifierIcon(std::move(icon), std::move(menu)));
}

StatusNotifierIcon::StatusNotifierIcon(std::unique_ptr<QPlatformSystemTrayIcon> icon,
                                       std::unique_ptr<QPlatformMenu> menu)
    : icon_(std::move(icon))
    , menu_(std::move(menu)) {
    icon_->init();
    icon_->updateMenu(menu_.get());
    icon_->updateIcon(appIcon());
    icon_->updateToolTip(QStringLiteral("Vistaro"));
    connect(icon_.get(), &QPlatformSystemTrayIcon::activated, this,
            [this](QPlatformSystemTrayIcon::ActivationReason reason) {
                // Trigger is the plain click; the other reasons, such as a double or middle click,
                // are ignored.
                if (reason == QPlatformSystemTrayIcon::Trigger)
                    Q_EMIT clicked();
            });
}

StatusNotifierIcon::~StatusNotifierIcon() {
    // The icon goes before the menu it points to, and the items leave the menu before they are
    // freed. Member destruction alone would run in reverse order and free the items first.
    icon_->cleanup();
    icon_.reset();
    for (const std::unique_ptr<QPlatformMenuItem>& item : items_)
        menu_->removeMenuItem(item.get());
}

void StatusNotifierIcon::setMenu(const QList<TrayMenuItem>& items) {
    // The entry being chosen may be the one that changes the menu: the old items go once its signal
    // has returned.
    for (std::unique_ptr<QPlatformMenuItem>& item : items_) {
        menu_->removeMenuItem(item.get());
        item.release()->deleteLater();
    }
    items_.clear();
    for (const TrayMenuItem& line : items) {
        std::unique_ptr<QPlatformMenuItem> item(menu_->createMenuItem());
        if (!item)
            return;
        item->setIsSeparator(line.separator);
        item->setText(menuLabel(line.label));
        item->setEnabled(!line.disabled);
        item->setVisible(true);
        // Lines without a key, such as separators, get no connection. The entry is captured by
        // value because the line belongs to the caller's list.
        if (const std::optional<TrayEntry> key = line.key)
            connect(item.get(), &QPlatformMenuItem::activated, this,
                    [this, entry = *key] { Q_EMIT chosen(entry); });
        menu_->insertMenuItem(item.get(), nullptr);
        items_.push_back(std::move(item));
    }
}
