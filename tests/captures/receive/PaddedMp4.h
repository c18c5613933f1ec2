#pragma once

#include <QString>

// A large video that is still a valid MP4: the frames of a small H.264 MP4 made by GStreamer, with its
// media data box grown by `paddingBytes` that no sample refers to. The padding is a hole in the file,
// so writing it costs no time; reading and sending it costs what a real file of that size costs.
// Returns false (with the reason in `whyNot`) unless the source has one media data box followed by its
// movie box.
bool writePaddedMp4(const QString& sourcePath, const QString& targetPath, qint64 paddingBytes,
                    QString* whyNot);
