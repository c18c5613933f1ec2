#include "SmallVolume.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

// A mount namespace of the process's own, in which mounts do not travel back to the machine. A
// namespace belongs to each thread, so this runs before main, while the process has its only thread:
// every thread started later (worker pools) inherits it. Without the rights it stays in the shared one.
const bool privateMounts =
    ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

} // namespace

std::optional<SmallVolume> SmallVolume::mount(qint64 bytes, QString* whyNot) {
    Q_UNUSED(privateMounts);
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid()) {
        *whyNot = QStringLiteral("no temporary folder");
        return std::nullopt;
    }
    const QString path = folder->path();
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        *whyNot = QStringLiteral("mounting a tmpfs is not allowed here: ") +
                  QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    return SmallVolume(std::move(folder), path);
}

SmallVolume::SmallVolume(std::unique_ptr<QTemporaryDir> folder, QString path)
    : folder_(std::move(folder))
    , path_(std::move(path)) {}

SmallVolume::SmallVolume(SmallVolume&& other) noexcept
    : folder_(std::move(other.folder_))
    , path_(std::exchange(other.path_, QString())) {}

SmallVolume::~SmallVolume() {
    if (!path_.isEmpty())
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}
