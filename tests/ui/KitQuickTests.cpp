#include "i18n/TranslationProvider.h"

#include <QQuickStyle>
#include <QtQuickTest>

// The sanitizer settings of the other test programs. Allocation stacks are taken in full here: Qt
// Quick keeps a few scene-graph textures to the end of the process, and only a full stack shows the
// Qt library that owns them, which the shared suppressions name.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" VISTARO_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0";
}

// The kit's QML tests run in the program's own style and with its translations.
class KitQuickTestSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        TranslationProvider::registerForQml();
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kit, KitQuickTestSetup)

#include "KitQuickTests.moc"
