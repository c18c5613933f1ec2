#include "ui/settings/AboutModel.h"

#include <QVariantMap>

namespace {

// The base of all four pages; homepageHost() takes its text from it too, so the host shown and the
// links stay in agreement.
const QString site = QStringLiteral("https://vistaro.app");

// Plain pointers to literals, which lets the table be constexpr.
struct Library {
    const char* name;
    const char* licence;
    const char* url;
};

// What the program links or loads at run time (the icon font included).
constexpr Library shippedLibraries[] = {
    {"Avahi", "LGPL-2.1-or-later", "https://avahi.org"},
    {"GStreamer", "LGPL-2.1-or-later", "https://gstreamer.freedesktop.org"},
    {"http-parser", "MIT", "https://github.com/nodejs/http-parser"},
    {"libnice", "LGPL-2.1-only OR MPL-1.1", "https://libnice.freedesktop.org"},
    {"libsecret", "LGPL-2.1-or-later", "https://gnome.pages.gitlab.gnome.org/libsecret/"},
    {"libuuid (util-linux)", "BSD-3-Clause", "https://github.com/util-linux/util-linux"},
    {"libvpx", "BSD-3-Clause", "https://www.webmproject.org"},
    {"Material Icons", "Apache-2.0", "https://github.com/google/material-design-icons"},
    {"OpenH264", "BSD-2-Clause", "https://www.openh264.org"},
    {"OpenSSL", "Apache-2.0", "https://www.openssl.org"},
    {"Qt", "LGPL-3.0-only", "https://www.qt.io"},
    {"QCoro", "MIT", "https://qcoro.dvratil.cz"},
    {"x264", "GPL-2.0-or-later", "https://www.videolan.org/developers/x264.html"},
};

} // namespace

AboutModel::AboutModel(QString version, std::function<QDate()> today, QObject* parent)
    : QObject(parent)
    , version_(std::move(version))
    , today_(std::move(today)) {}

QUrl AboutModel::homepage() const {
    return QUrl(site);
}

QUrl AboutModel::termsOfUse() const {
    return QUrl(site + QStringLiteral("/terms"));
}

QUrl AboutModel::privacyPolicy() const {
    return QUrl(site + QStringLiteral("/privacy"));
}

QUrl AboutModel::guide() const {
    return QUrl(site + QStringLiteral("/help"));
}

QVariantList AboutModel::libraries() const {
    QVariantList list;
    // Keeps the table's order without sorting, so a new library must be put in its alphabetical
    // place there.
    for (const Library& library : shippedLibraries)
        list.append(QVariantMap{{QStringLiteral("name"), QString::fromUtf8(library.name)},
                                {QStringLiteral("licence"), QString::fromUtf8(library.licence)},
                                {QStringLiteral("url"), QString::fromUtf8(library.url)}});
    return list;
}

QString AboutModel::copyrightLine() const {
    // The date function is asked at each call, so a program left running over New Year shows the
    // new year the next time.
    return QStringLiteral("© %1 Vistaro").arg(today_().year());
}

QString AboutModel::appIconFor(double devicePixelRatio) {
    // Takes the smallest file that covers 256 logical pixels: ratio 1 gives 256, 1.5 needs 384 and
    // gets 512, and anything above 2 gets 1024.
    const double size = 256.0 * devicePixelRatio;
    const int file = size <= 256.0 ? 256 : size <= 512.0 ? 512 : 1024;
    return QStringLiteral("qrc:/img/app_icon-%1.png").arg(file);
}
