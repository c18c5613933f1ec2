#pragma once

#include <QByteArray>
#include <QCommandLineParser>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <utility>

// What the benchmark programs that speak TLS need of their own process.
namespace BenchProcess {

// The options --cert and --key (PEM files).
inline void addTlsOptions(QCommandLineParser& options) {
    options.addOption({QStringLiteral("cert"), QStringLiteral("certificate PEM"), QStringLiteral("path")});
    options.addOption({QStringLiteral("key"), QStringLiteral("private key PEM"), QStringLiteral("path")});
}

// The certificate and key those options name; the program cannot run without them.
inline std::pair<QSslCertificate, QSslKey> tlsIdentity(const QCommandLineParser& options) {
    const auto read = [](const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        return file.readAll();
    };
    return {QSslCertificate(read(options.value(QStringLiteral("cert")))),
            QSslKey(read(options.value(QStringLiteral("key"))), QSsl::Rsa)};
}

// The process's peak resident memory so far in kB (VmHWM), or -1.
inline qint64 peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace BenchProcess
