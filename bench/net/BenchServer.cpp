// The HTTPS server under load: GET info answers our self-description as the API does (without the
// per-address limit, which would refuse a load generator after 60 requests), and POST discard reads a
// body of any size chunk by chunk and drops it. Prints "READY <port>" when listening.
#include "net/discovery/RegisterDto.h"
#include "net/guards/RequestGuards.h"
#include "net/http/JsonResponse.h"
#include "net/server/HttpsServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslKey>
#include <cstdio>

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption({QStringLiteral("cert"), QStringLiteral("certificate PEM"), QStringLiteral("path")});
    options.addOption({QStringLiteral("key"), QStringLiteral("private key PEM"), QStringLiteral("path")});
    options.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port")});
    options.process(app);

    const QSslCertificate certificate(readFile(options.value(QStringLiteral("cert"))));
    const QSslKey key(readFile(options.value(QStringLiteral("key"))), QSsl::Rsa);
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
