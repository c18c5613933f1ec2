#include "net/identity/SealingKeyFile.h"

#include "net/identity/IdentityError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& what, int error) {
    throw IdentityError(
        (what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// Closes the descriptor when leaving the scope.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

SealingKeyFile::SealingKeyFile(QString path)
    : path_(std::move(path)) {}

QString SealingKeyFile::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Vistaro/identity.key"));
}

std::optional<QByteArray> SealingKeyFile::read() const {
    const QByteArray native = QFile::encodeName(path_);
    FileDescriptor file{::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(QStringLiteral("Cannot open the sealing key file ") + path_, errno);
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        fail(QStringLiteral("Cannot inspect the sealing key file ") + path_, errno);
    if (!S_ISREG(status.st_mode) || status.st_size != keyLength)
        throw IdentityError(("The sealing key file " + path_ + " does not hold a key").toStdString());
    QByteArray key(keyLength, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < keyLength) {
        const ssize_t n = ::read(file.fd, key.data() + got, size_t(keyLength - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("Cannot read the sealing key file ") + path_, n < 0 ? errno : EIO);
        got += n;
    }
    return key;
}

QByteArray SealingKeyFile::readOrCreate() const {
    if (std::optional<QByteArray> key = read())
        return *key;

    const QString folder = QFileInfo(path_).absolutePath();
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        throw IdentityError(("Cannot create the folder " + parent).toStdString());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("Cannot create the folder ") + folder, errno);

    QByteArray key(keyLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(keyLength)) != 1)
        throw IdentityError("No secure random bytes for the sealing key");

    // mkstemp creates the file with mode 0600, so the key is never readable by anyone else.
    QByteArray temporary = QFile::encodeName(path_ + QStringLiteral(".XXXXXX"));
    FileDescriptor file{::mkstemp(temporary.data())};
    if (file.fd < 0)
        fail(QStringLiteral("Cannot create the sealing key file in ") + folder, errno);
    const bool written = writeAll(file.fd, key) && ::fsync(file.fd) == 0;
    const int writeError = errno;
    // link() refuses to replace an existing file: a key made meanwhile by another process wins.
    const bool linked = written && ::link(temporary.constData(), QFile::encodeName(path_).constData()) == 0;
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (!written)
        fail(QStringLiteral("Cannot write the sealing key file ") + path_, writeError);
    if (!linked) {
        if (linkError != EEXIST)
            fail(QStringLiteral("Cannot store the sealing key file ") + path_, linkError);
        OPENSSL_cleanse(key.data(), size_t(key.size()));
        if (std::optional<QByteArray> existing = read())
            return *existing;
        throw IdentityError(("The sealing key file " + path_ + " vanished").toStdString());
    }
    FileDescriptor directory{
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (directory.fd >= 0)
        ::fsync(directory.fd);
    return key;
}
