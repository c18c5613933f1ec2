#pragma once

#include <QStringList>

class MethodChannel;
class QQmlEngine;
class QQuickView;
class TerminationSignals;

// What the host program hands to the application: the command line, the window with the UI engine
// that the application fills, and the host's own method channel.
struct AppHost {
    // The command-line arguments without the program's path, in order.
    QStringList arguments;
    // The top-level window, created hidden. The application loads its root view into it, shows,
    // hides, moves and closes it. Once a close is accepted (not prevented), or on the close message
    // (channel/WindowMessage.h) with its parameter, the window is destroyed and the program ends with exit
    // code 0.
    QQuickView* window = nullptr;
    // The UI engine inside the window (the window's own engine).
    QQmlEngine* engine = nullptr;
    // The host's native methods: centerWindow, isAppWindowOnTop, getNetworkInterfaceAddresses,
    // getDiskFreeBytes, probeRecordMedia, prepareMediaProbe. Lives as long as the window.
    MethodChannel* runnerChannel = nullptr;
    // The system's requests to end the process (SIGTERM, SIGINT, SIGHUP). The application answers
    // each by running its shutdown and then posting the close message; the host does nothing else
    // with them. Lives as long as the window.
    TerminationSignals* termination = nullptr;
};

// The wire name of the host's method channel, shared by both sides.
inline constexpr char runnerChannelName[] = "vistaro/runner";

// What the application readies beside the toolkit's own set-up: called by the host program before it
// makes the application object. runApp waits for it to finish.
void prepareApp();

// The application's entry, called by the host program once its window exists and before its event
// loop runs. It starts the application's start-up and returns at once; the host then runs the event
// loop until the window is destroyed.
void runApp(const AppHost& host);
