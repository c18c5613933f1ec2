// The sending side of the transfer benchmark: uploads a file with our peer HTTPS client, the body
// streamed from the file as it goes out, `--uploads` of them at once (each to the URL with "-<n>"
// appended). Prints one JSON object: per upload the status, seconds and the receiver's reply, and
// this process's longest event-loop stall and peak memory over the uploads.
#include "../BenchProcess.h"
#include "EventLoopStall.h"
#include "net/client/PeerHttpClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

QCoro::Task<QJsonObject> upload(PeerHttpClient& client, QUrl url, QString path, QByteArray contentType) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return QJsonObject{{QStringLiteral("error"), QStringLiteral("cannot read ") + path}};
    QElapsedTimer clock;
    clock.start();
    QJsonObject result;
    const QList<QPair<QByteArray, QByteArray>> headers{{QByteArrayLiteral("content-type"), contentType}};
    try {
        const PeerReply reply = co_await client.sendStream(QByteArrayLiteral("POST"), url, headers, &file);
        result = QJsonObject{{QStringLiteral("status"), reply.status},
                             {QStringLiteral("reply"), QJsonDocument::fromJson(reply.body).object()}};
    } catch (const std::exception& error) {
        result = QJsonObject{{QStringLiteral("error"), QString::fromUtf8(error.what())}};
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    result.insert(QStringLiteral("seconds"), seconds);
    result.insert(QStringLiteral("MiBps"), double(file.size()) / 1048576.0 / seconds);
    co_return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    BenchProcess::addTlsOptions(options);
    options.addOption({QStringLiteral("url"), QStringLiteral("where to upload"), QStringLiteral("url")});
    options.addOption({QStringLiteral("file"), QStringLiteral("what to upload"), QStringLiteral("path")});
    options.addOption({QStringLiteral("type"), QStringLiteral("content type"), QStringLiteral("type"),
                       QStringLiteral("video/mp4")});
    options.addOption({QStringLiteral("uploads"), QStringLiteral("uploads at once"), QStringLiteral("n"),
                       QStringLiteral("1")});
    options.process(app);

    PeerCertificatePins pins;
    const auto [certificate, key] = BenchProcess::tlsIdentity(options);
    PeerHttpClient client({}, pins, certificate, key);
    EventLoopStallMeter stalls;
    const int count = qMax(1, options.value(QStringLiteral("uploads")).toInt());
    QJsonArray results;
    auto all = [&]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<QJsonObject>> running;
        for (int n = 1; n <= count; ++n) {
            const QUrl url(options.value(QStringLiteral("url")) +
                           (count > 1 ? QStringLiteral("-%1").arg(n) : QString()));
            running.push_back(upload(client, url, options.value(QStringLiteral("file")),
                                     options.value(QStringLiteral("type")).toUtf8()));
        }
        for (auto& task : running)
            results.append(co_await std::move(task));
    };
    QCoro::waitFor(all());
    QJsonObject report = stalls.figures();
    report.insert(QStringLiteral("uploads"), results);
    report.insert(QStringLiteral("peakRssKb"), BenchProcess::peakRssKb());
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return 0;
}
