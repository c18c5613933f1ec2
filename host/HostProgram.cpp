#include "host/HostProgram.h"

#include "channel/AppEntry.h"
#include "channel/Loggers.h"
#include "channel/OpenSslExit.h"
#include "channel/TerminationSignals.h"
#include "host/CommandLine.h"
#include "host/EngineWindow.h"
#include "host/probe/MediaProbe.h"

#include <QGuiApplication>

int runHost(int argc, char** argv) {
    leaveOpenSslStateAtExit();
    // The toolkit removes its own options from argv; the application receives the whole command line.
    const QStringList arguments = commandLineArguments(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vistaro"));
    QGuiApplication::setDesktopFileName(QStringLiteral(VISTARO_APP_ID));
    // A window asked to redraw is drawn on the next turn of the event loop, not 5 ms later as the
    // toolkit does by default: a live picture waits for that on every frame, and the display's own
    // refresh already bounds how often a window is drawn. Read once, at the first redraw.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    prepareApp();
    QGuiApplication application(argc, argv);
    // The window's destruction ends the program, not the last window being hidden or closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    int exitCode = 0;
    {
        EngineWindow window;
        if (!window.createWindow(QStringLiteral("Vistaro"), QPoint(10, 10), QSize(500, 600)))
            return 1;
        window.setQuitOnClose(true);

        // A request of the system to end the process goes to the application, which ends its work and
        // then destroys the window with the close message.
        TerminationSignals termination;
        runApp(AppHost{arguments, &window, window.engine(), &window.runnerChannel(), &termination});
        qCInfo(logHost) << "Running";
        exitCode = application.exec();
    }
    // The engine went with its window, dropping the calls still waiting on it: their callers learn
    // so and finish, instead of waiting for ever in an event loop that no longer runs; what they
    // leave for deletion goes too.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A media check that still runs ends before the libraries it decodes with are torn down.
    if (!MediaProbe::waitForWorkers())
        qCWarning(logHost) << "A media check still ran when the program ended";
    return exitCode;
}
