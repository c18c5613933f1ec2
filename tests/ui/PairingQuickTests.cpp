#include "i18n/TranslationProvider.h"

#include <QQuickStyle>
#include <QtQuickTest>

// The pairing pages' QML tests run in the program's own style and with its translations.
class PairingQuickTestSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        TranslationProvider::registerForQml();
    }
};

QUICK_TEST_MAIN_WITH_SETUP(pairing, PairingQuickTestSetup)

#include "PairingQuickTests.moc"
