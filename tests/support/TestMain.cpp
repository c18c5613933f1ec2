#include "channel/OpenSslExit.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Tests run with a real Qt application object (offscreen), so timers, sockets and coroutines work.
int main(int argc, char** argv) {
    leaveOpenSslStateAtExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    useSourceLanguageFolder();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
