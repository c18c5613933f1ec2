/*
 * Asks PortalSettings and loadDynamicPalette for colours while a fake portal on a private bus
 * supplies the answers, so the settings of the desktop running the tests play no part. The fake
 * answers on one connection and the code under test asks through the other. A test calls
 * offerPortal() to put the fake on the bus, then changes its values between questions. Until that
 * call the bus has no portal, which is itself one of the tested states.
 */
#include "desktop/portal/PortalSettings.h"

#include "PortalValues.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace {

// The portal's Settings interface as a desktop offers it: values by key in "org.freedesktop.appearance";
// `oldPortal` answers only Read (which wraps its value once more), as portals before version 2 do.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariantMap values;
    bool oldPortal = false;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& space, const QString& key) {
        // sendErrorReply() has already answered the caller, so the empty value returned after it
        // is not sent as a second reply.
        if (oldPortal) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        return value(space, key);
    }
    QDBusVariant Read(const QString& space, const QString& key) {
        const QDBusVariant inner = value(space, key);
        return QDBusVariant(QVariant::fromValue(inner));
    }

private:
    // Not a slot, so ExportAllSlots leaves it off the bus. It runs inside a call to ReadOne or
    // Read, and its error therefore answers that call.
    QDBusVariant value(const QString& space, const QString& key) {
        if (space != u"org.freedesktop.appearance" || !values.contains(key)) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("not found"));
            return {};
        }
        return QDBusVariant(values.value(key));
    }
};

class PortalSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here also keeps the test body from running with two unconnected connections.
        if (!bus.start())
            GTEST_SKIP() << "no dbus-daemon for a private bus";
        service = bus.connect(QStringLiteral("portal"));
        client = bus.connect(QStringLiteral("client"));
    }

    void offerPortal() {
        // The object comes before the name, so whoever sees the name on the bus finds the object
        // already there.
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    PrivateBus bus;
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
    FakePortal portal;
};

TEST_F(PortalSettingsTest, TheAccentColourComesFromNewAndOldPortals) {
    offerPortal();
    struct Case {
        bool oldPortal;
        QVariant accent;
        std::optional<QColor> expected;
    };
    const Case cases[] = {
        {false, portalRgb(0.2, 0.4, 0.6), QColor::fromRgbF(0.2f, 0.4f, 0.6f)},
        {true, portalRgb(1.0, 0.0, 0.0), QColor(Qt::red)},
        // Out of range means the user chose no accent colour.
        {false, portalRgb(-1.0, -1.0, -1.0), std::nullopt},
        {false, portalRgb(0.5, 1.5, 0.5), std::nullopt},
        // A value of another type is not a colour.
        {false, QVariant(QStringLiteral("#ff0000")), std::nullopt},
        {false, QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        portal.oldPortal = c.oldPortal;
        portal.values.clear();
        // An invalid accent stands for a missing key: with the map just cleared, the fake answers
        // NotFound.
        if (c.accent.isValid())
            portal.values.insert(QStringLiteral("accent-color"), c.accent);
        const std::optional<QColor> accent = awaitTask(PortalSettings(client).accentColor());
        EXPECT_EQ(accent.has_value(), c.expected.has_value()) << c.oldPortal;
        if (accent && c.expected) {
            // rgb() compares 8 bits per channel, so double and float inputs meet: 0.2, 0.4 and 0.6
            // become 51, 102 and 153 on both sides.
            EXPECT_EQ(accent->rgb(), c.expected->rgb());
        }
    }
}

TEST_F(PortalSettingsTest, TheColourSchemeNamesABrightnessOrNothing) {
    offerPortal();
    const std::pair<uint, std::optional<Brightness>> cases[] = {
        {1u, Brightness::dark}, {2u, Brightness::light}, {0u, std::nullopt}, {7u, std::nullopt}};
    for (const auto& [scheme, expected] : cases) {
        // The value travels as an unsigned integer, and insert() replaces the one from the round
        // before.
        portal.values.insert(QStringLiteral("color-scheme"), scheme);
        EXPECT_EQ(awaitTask(PortalSettings(client).colorScheme()), expected) << scheme;
    }
    // Any other type of value is no preference.
    portal.values.insert(QStringLiteral("color-scheme"), QStringLiteral("dark"));
    EXPECT_EQ(awaitTask(PortalSettings(client).colorScheme()), std::nullopt);
}

TEST_F(PortalSettingsTest, ThePaletteIsTheAccentOrNothing) {
    // No portal on the bus at all.
    EXPECT_EQ(awaitTask(loadDynamicPalette(client)), std::nullopt);
    EXPECT_EQ(awaitTask(PortalSettings(client).colorScheme()), std::nullopt);

    offerPortal();
    // The portal now answers but has no accent colour, which must give the same result as no
    // portal.
    EXPECT_EQ(awaitTask(loadDynamicPalette(client)), std::nullopt);
    portal.values.insert(QStringLiteral("accent-color"), portalRgb(0.0, 0.0, 1.0));
    const std::optional<DynamicPalette> palette = awaitTask(loadDynamicPalette(client));
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->primary.rgb(), QColor(Qt::blue).rgb());
}

} // namespace

#include "PortalSettingsTest.moc"
