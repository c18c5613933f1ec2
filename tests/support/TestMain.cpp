#include "support/TestSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Tests run with a real Qt application object (offscreen), so timers, sockets and coroutines work.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs a test starts, the real one and the helpers, are built with the sanitizers but
    // without the settings compiled into this one: they take what they need from the environment.
    if (qEnvironmentVariableIsEmpty("ASAN_OPTIONS"))
        qputenv("ASAN_OPTIONS", VISTARO_ASAN_OPTIONS);
    useSourceLanguageFolder();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
