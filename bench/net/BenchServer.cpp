// The HTTPS server under load: GET info answers our self-description as the API does (without the
// per-address limit, which would refuse a load generator after 60 requests), and POST discard reads a
// body of any size chunk by chunk and drops it. Prints "READY <port>" when listening.
#include "../BenchProcess.h"
#include "net/discovery/RegisterDto.h"
#include "net/guards/RequestGuards.h"
#include "net/http/JsonResponse.h"
#include "net/server/HttpsServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    BenchProcess::addTlsOptions(options);
    options.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port")});
    options.process(app);

    const auto [certificate, key] = BenchProcess::tlsIdentity(options);
    const int port = options.value(QStringLiteral("port")).toInt();
    const RegisterDto own{QStringLiteral("Bench"),
                          QStringLiteral("Linux"),
                          DeviceType::windows,
                          certificateFingerprint(certificate),
                          port,
                          protocolVersion};

    auto router = std::make_shared<Router>();
    router->add("GET", QStringLiteral("/korvel/zentar/info"),
                [json = own.toJson()](HttpRequest&) -> QCoro::Task<HttpResponse> {
                    co_return jsonResponse(200, json);
                });
    router->add("POST", QStringLiteral("/korvel/zentar/discard"),
                [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                    qint64 total = 0;
                    while (auto piece = co_await request.body->read())
                        total += piece->size();
                    co_return HttpResponse::text(200, QByteArray::number(total));
                });
    auto server = bindHttpsServer(quint16(port), router, serverTlsConfiguration(certificate, key));
    std::printf("READY %d\n", server->port());
    std::fflush(stdout);
    return app.exec();
}
