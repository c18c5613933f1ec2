/*
 * Answers method calls from the channel through a table that maps each name to a function. The
 * constructor fills the table and only then installs the handler, so no call meets a half-filled
 * table; the destructor takes the handler away again. Each call runs through handle(), which finds
 * the function by name and passes it the arguments and the reply. Window queries work on the
 * window given at construction, and media checks go to the probe this object owns.
 */
#include "host/RunnerChannel.h"

#include "host/AdapterAddresses.h"
#include "host/DiskFreeSpace.h"
#include "host/TopAppWindow.h"
#include "host/WindowCentering.h"
#include "host/X11Desktop.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

RunnerChannel::RunnerChannel(MethodChannel& channel, QWindow& window)
    : channel_(channel)
    , window_(&window) {
    addMethod(QStringLiteral("centerWindow"), [this](const QCborValue&, MethodChannel::Reply reply) {
        // The guarded pointer turns null once the window is destroyed; the answer is then false
        // instead of a dangling access.
        reply.success(window_ && centerWindow(*window_));
    });
    addMethod(QStringLiteral("isAppWindowOnTop"), [this](const QCborValue&, MethodChannel::Reply reply) {
        reply.success(window_ && isAppWindowOnTop(*window_));
    });
    addMethod(QStringLiteral("getNetworkInterfaceAddresses"),
              [](const QCborValue&, MethodChannel::Reply reply) { reply.success(getAdapterAddressList()); });
    addMethod(QStringLiteral("getDiskFreeBytes"),
              [](const QCborValue& arguments, MethodChannel::Reply reply) {
                  // Arguments that are no map, or a path that is no string, end in the same error
                  // reply as a failed query.
                  const QCborValue path =
                      arguments.isMap() ? arguments.toMap().value(QStringLiteral("path")) : QCborValue();
                  const std::optional<qint64> bytes =
                      path.isString() ? queryDiskFreeBytes(path.toString()) : std::nullopt;
                  if (bytes)
                      reply.success(*bytes);
                  else
                      reply.error(QStringLiteral("storage-unavailable"),
                                  QStringLiteral("Storage capacity is unavailable"));
              });
    addMethod(QStringLiteral("probeRecordMedia"),
              [this](const QCborValue& arguments, MethodChannel::Reply reply) {
                  // The callback keeps its own copy of the reply, so it does not depend on this
                  // call's stack frame.
                  probe_.probeRecordMedia(arguments, [reply](std::optional<QCborMap> result) mutable {
                      if (result)
                          reply.success(*result);
                      else
                          reply.error(MediaProbe::errorCode(), MediaProbe::errorMessage());
                  });
              });
    // Asked when a video starts to arrive: the decoders load while its body is received.
    addMethod(QStringLiteral("prepareMediaProbe"), [this](const QCborValue&, MethodChannel::Reply reply) {
        probe_.prepareVideoProbe();
        reply.success(true);
    });
    channel_.setMethodCallHandler([this](const QString& method, const QCborValue& arguments,
                                         MethodChannel::Reply reply) { handle(method, arguments, reply); });
}

RunnerChannel::~RunnerChannel() {
    // The handler captures this object, so it must be gone before the method table and the probe
    // are destroyed.
    channel_.setMethodCallHandler(nullptr);
}

void RunnerChannel::addMethod(const QString& name, Method method) {
    methods_.insert(name, std::move(method));
}

void RunnerChannel::handle(const QString& method, const QCborValue& arguments,
                           MethodChannel::Reply reply) const {
    const auto found = methods_.constFind(method);
    if (found == methods_.cend()) {
        reply.notImplemented();
        return;
    }
    (*found)(arguments, reply);
}

bool RunnerChannel::centerWindow(QWindow& window) {
    if (!window.handle())
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // Falls back to the whole screen, placed at the origin, when no available area is reported.
    QRect workArea = screen->availableGeometry();
    if (workArea.isEmpty())
        workArea = QRect(QPoint(0, 0), screen->size());
    // Size and position both include the frame. A 500x600 frame in a 1920x1040 area at the origin
    // goes to (710, 220).
    window.setFramePosition(centeredWindowOrigin(window.frameGeometry().size(), workArea));
    return true;
}

bool RunnerChannel::isAppWindowOnTop(QWindow& window) {
    const std::optional<X11Desktop> desktop = X11Desktop::current();
    if (!desktop || !window.handle())
        return false;
    // The own window is described by the same code as the stack, so both sides compare by the same
    // X11 window id.
    const StackedWindow own = desktop->describe(quint32(window.winId()));
    return findTopAppWindow(own, QCoreApplication::applicationPid(), desktop->stackTopFirst());
}
