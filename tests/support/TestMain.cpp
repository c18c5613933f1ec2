#include <QGuiApplication>

#include <gtest/gtest.h>

// Sanitizer settings of every test program, compiled in so that they hold however a test is started.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:detect_stack_use_after_return=1";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
// Leaks inside system libraries that the program cannot free are listed in one file, shared with the
// program's own runs under the tests.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" VISTARO_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0";
}

// Tests run with a real Qt application object (offscreen), so timers, sockets and coroutines work.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
