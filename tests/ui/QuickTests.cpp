#include <QQuickStyle>
#include <QtQuickTest>

// The QML tests of the interface run in the program's own style and with its translations.
class QuickTestSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Material")); }
};

QUICK_TEST_MAIN_WITH_SETUP(ui, QuickTestSetup)

#include "QuickTests.moc"
