#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>

// A tmpfs of a chosen size mounted on a temporary folder: a volume whose free space the test decides,
// and that fills up for real. Mounting needs root; a process that links this moves into a mount
// namespace of its own where it can, so that a mount left behind by a crash stays invisible to the
// machine.
class SmallVolume {
public:
    // Mounted, or nothing with the reason in `whyNot` (the caller skips).
    static std::optional<SmallVolume> mount(qint64 bytes, QString* whyNot);

    SmallVolume(SmallVolume&& other) noexcept;
    SmallVolume& operator=(SmallVolume&&) = delete;
    ~SmallVolume();

    const QString& path() const { return path_; }

private:
    SmallVolume(std::unique_ptr<QTemporaryDir> folder, QString path);

    std::unique_ptr<QTemporaryDir> folder_;
    QString path_;
};
