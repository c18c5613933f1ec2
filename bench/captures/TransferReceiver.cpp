// The receiving side of the transfer benchmark: our HTTPS server streams each upload's body into an
// artifact writer (written, hashed with SHA-256 and flushed to disk on its worker), as an upload of a
// capture is received. Prints "READY <port>" when listening.
//   POST /korvel/zentar/bench/store/<name>  stores the body as <folder>/<name>; answers
//                                            {"bytes", "sha256", "seconds", "writer"} (the writer's
//                                            timings with --profile)
//   GET  /korvel/zentar/bench/stats          {"peakRssKb"} and the event loop's stall figures
//   POST /korvel/zentar/bench/stats/reset    starts the stall figures afresh
#include "../BenchProcess.h"
#include "EventLoopStall.h"
#include "captures/writer/ArtifactWriter.h"
#include "net/http/JsonResponse.h"
#include "net/server/HttpsServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <cstdio>

namespace {

QCoro::Task<HttpResponse> store(HttpRequest& request, QString path, bool profiling) {
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<ArtifactWriter> writer = co_await startArtifactWriter(path, profiling);
    qint64 bytes = 0;
    try {
        while (auto piece = co_await request.body->read()) {
            bytes += piece->size();
            co_await writer->add(std::move(*piece));
        }
    } catch (...) {
        writer->dispose();
        QFile::remove(path);
        throw;
    }
    const QString sha256 = co_await writer->close();
    writer->dispose();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The file stays for the caller to delete: removing gigabytes here would stall the event loop.
    co_return jsonResponse(
        200, QJsonObject{{QStringLiteral("bytes"), bytes},
                         {QStringLiteral("sha256"), sha256},
                         {QStringLiteral("seconds"), seconds},
                         {QStringLiteral("writer"), QJsonObject::fromVariantMap(writer->statistics())}});
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    BenchProcess::addTlsOptions(options);
    options.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port")});
    options.addOption(
        {QStringLiteral("folder"), QStringLiteral("where bodies are written"), QStringLiteral("path")});
    options.addOption({QStringLiteral("profile"), QStringLiteral("time the writer's steps")});
    options.process(app);
    const bool profiling = options.isSet(QStringLiteral("profile"));
    const QDir folder(options.value(QStringLiteral("folder")));
    EventLoopStallMeter stalls;

    auto router = std::make_shared<Router>();
    router->add("POST", QStringLiteral("/korvel/zentar/bench/store/<name>"),
                [folder, profiling](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                    const QString name = request.params.value(QStringLiteral("name"));
                    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
                        co_return HttpResponse::text(400, "bad name");
                    co_return co_await store(request, folder.filePath(name), profiling);
                });
    router->add("GET", QStringLiteral("/korvel/zentar/bench/stats"),
                [&stalls](HttpRequest&) -> QCoro::Task<HttpResponse> {
                    QJsonObject figures = stalls.figures();
                    figures.insert(QStringLiteral("peakRssKb"), BenchProcess::peakRssKb());
                    co_return jsonResponse(200, figures);
                });
    router->add("POST", QStringLiteral("/korvel/zentar/bench/stats/reset"),
                [&stalls](HttpRequest&) -> QCoro::Task<HttpResponse> {
                    stalls.reset();
                    co_return HttpResponse::text(200, "reset");
                });
    const auto [certificate, key] = BenchProcess::tlsIdentity(options);
    auto server = bindHttpsServer(quint16(options.value(QStringLiteral("port")).toInt()), router,
                                  serverTlsConfiguration(certificate, key));
    std::printf("READY %d\n", server->port());
    std::fflush(stdout);
    return app.exec();
}
