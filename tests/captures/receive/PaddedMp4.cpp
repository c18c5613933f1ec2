/*
 * Copies an MP4 while enlarging its media data box with a hole. The source is read whole and split
 * into its top-level boxes, which decides whether the change is possible; only then is the target
 * opened and written front to back.
 */
#include "PaddedMp4.h"

#include <QFile>
#include <QList>
#include <QtEndian>

namespace {

struct Box {
    QByteArray type;
    qint64 offset = 0;
    qint64 size = 0;
};

// Any malformed size gives an empty list, which the caller then refuses for want of a media data
// box.
QList<Box> topLevelBoxes(const QByteArray& bytes) {
    QList<Box> boxes;
    qint64 at = 0;
    while (at + 8 <= bytes.size()) {
        Box box{bytes.mid(at + 4, 4), at, qFromBigEndian<quint32>(bytes.constData() + at)};
        // A 32-bit size of 1 means that the real size follows the type as 64 bits.
        if (box.size == 1 && at + 16 <= bytes.size())
            box.size = qint64(qFromBigEndian<quint64>(bytes.constData() + at + 8));
        // The lower bound also keeps the walk moving forward.
        if (box.size < 8 || at + box.size > bytes.size())
            return {};
        boxes.append(box);
        at += box.size;
    }
    return boxes;
}

} // namespace

bool writePaddedMp4(const QString& sourcePath, const QString& targetPath, qint64 paddingBytes,
                    QString* whyNot) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        *whyNot = QStringLiteral("cannot read ") + sourcePath;
        return false;
    }
    const QByteArray bytes = source.readAll();
    const QList<Box> boxes = topLevelBoxes(bytes);
    QByteArrayList types;
    for (const Box& box : boxes)
        types.append(box.type);
    const qsizetype at = types.indexOf("mdat");
    if (types.count("mdat") != 1 || !types.mid(at + 1).contains("moov")) {
        *whyNot = QStringLiteral("unexpected boxes: ") + QString::fromLatin1(types.join(' '));
        return false;
    }
    const Box& mdat = boxes.at(at);
    const bool largeSize = qFromBigEndian<quint32>(bytes.constData() + mdat.offset) == 1;
    const qint64 grown = mdat.size + paddingBytes;
    // Only the four size bytes are rewritten, so the grown size must fit them.
    if (largeSize || grown > 0xffffffffLL) {
        *whyNot = QStringLiteral("the media data box does not fit a 32-bit size");
        return false;
    }
    QFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *whyNot = QStringLiteral("cannot write ") + targetPath;
        return false;
    }
    // The samples keep their offsets: only the boxes after the media data move, and they are found by
    // walking the boxes, not by offset.
    QByteArray sizeField(4, '\0');
    qToBigEndian<quint32>(quint32(grown), sizeField.data());
    target.write(bytes.left(mdat.offset));
    target.write(sizeField);
    target.write(bytes.mid(mdat.offset + 4, mdat.size - 4));
    // Seeking alone does not lengthen the file; the write of the following boxes does.
    target.seek(target.pos() + paddingBytes);
    target.write(bytes.mid(mdat.offset + mdat.size));
    return target.error() == QFile::NoError;
}
