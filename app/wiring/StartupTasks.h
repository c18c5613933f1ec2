#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <memory>

class Container;
class QQuickView;
class StartupRun;

// The tasks the running instance runs once after its root view's first frame, one after another:
// the window frame takes the theme's brightness, the records store finishes loading, the network
// state starts watching, the server starts from the settings and the smart scan runs in its
// start-up form. A failing step is logged on "Init" and the next one still runs; a server that
// cannot start also raises "Could not start the server" on the error snack, which the root view
// shows. The tasks stop when the container or the view goes away meanwhile, or when `run` is stopping.
QCoro::Task<void> runStartupTasks(std::weak_ptr<Container> state, QPointer<QQuickView> view,
                                  const StartupRun& run);
