#include "SmallVolume.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

// Once per process: a mount namespace of its own in which mounts do not travel back to the machine.
// Threads started later (worker pools) inherit it.
void enterPrivateMounts() {
    static const bool entered = [] {
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    Q_UNUSED(entered);
}

} // namespace

std::optional<SmallVolume> SmallVolume::mount(qint64 bytes, QString* whyNot) {
    enterPrivateMounts();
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
