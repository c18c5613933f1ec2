// A receive-only peer in a process of its own, driven over standard input and output with one JSON
// object per line: it prints {"offer"}, its {"candidate", "mline"} and every 200 ms {"rendered",
// "decoded", "state"}; it reads {"answer"} and {"candidate", "mline"}. It ends when its input closes.
#include "session/webrtc/PeerConnection.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QVideoSink>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {
// Compact JSON has no line breaks, so one object stays one line. std::endl also flushes; otherwise
// a line could sit in the buffer while the reader at the other end of a pipe waits for it.
void say(const QJsonObject& object) {
    std::cout << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

// The offer is printed only after it has been set as the local description, so an answer cannot
// arrive before the peer is ready for it. The reference stays valid because main() keeps the peer
// until the event loop has ended.
QCoro::Task<void> offer(PeerConnection& peer) {
    const QString sdp = co_await peer.createOffer();
    co_await peer.setLocalDescription(QStringLiteral("offer"), sdp);
    say({{QStringLiteral("offer"), sdp}});
}

// The description is taken by value: the coroutine may still need it after the caller's temporary
// string is gone.
QCoro::Task<void> answer(PeerConnection& peer, QString sdp) {
    co_await peer.setRemoteDescription(QStringLiteral("answer"), sdp);
}
} // namespace

int main(int argc, char** argv) {
    // Must precede the QGuiApplication, which picks its platform plugin when constructed; the
    // offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool vp8 = app.arguments().contains(QStringLiteral("--vp8"));
    PeerConnection peer;
    QVideoSink sink;
    peer.renderer().setVideoSink(&sink);
    peer.useLoopbackOnly();
    peer.addReceiveTransceiver(vp8 ? PreviewCodec::vp8 : PreviewCodec::h264);
    QObject::connect(&peer, &PeerConnection::remoteTrack, [&peer](const RemoteTrack& video) {
        // A track without a stream id gives a default value here instead of an out-of-range
        // access.
        peer.showRemoteTrack(video.streamIds.value(0), video.id);
    });
    QObject::connect(&peer, &PeerConnection::iceCandidate, [](int mline, const QString& candidate) {
        say({{QStringLiteral("candidate"), candidate}, {QStringLiteral("mline"), mline}});
    });
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        say({{QStringLiteral("rendered"), peer.renderer().framesRendered()},
             {QStringLiteral("decoded"), peer.framesDecoded()},
             {QStringLiteral("width"), peer.renderer().videoWidth()},
             {QStringLiteral("state"), peer.connectionState()}});
    });
    report.start(200);

    // Bytes received but not yet ended by a newline. One read may bring half a message or several,
    // so the rest is kept for the next read.
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means the input was closed and a negative count means an error; both end the
        // program.
        if (count <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, size_t(count));
        // Takes out one complete line per round. With two full lines and the start of a third in
        // the buffer it runs twice and leaves the third's beginning in place.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            // A line that is not a JSON object becomes an empty object, matches neither key below
            // and is dropped.
            const QJsonObject message =
                QJsonDocument::fromJson(QByteArray::fromStdString(pending.substr(0, end))).object();
            pending.erase(0, end + 1);
            if (message.contains(QStringLiteral("answer")))
                answer(peer, message.value(QStringLiteral("answer")).toString());
            else if (message.contains(QStringLiteral("candidate")))
                peer.addIceCandidate(message.value(QStringLiteral("mline")).toInt(),
                                     message.value(QStringLiteral("candidate")).toString());
        }
    });
    // Not awaited: whatever the coroutine still has to wait for is completed by the event loop in
    // exec().
    offer(peer);
    const int code = app.exec();
    peer.close();
    return code;
}
