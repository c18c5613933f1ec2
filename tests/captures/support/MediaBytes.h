#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

// Small media files built byte by byte, each shaped like what an encoder writes, so a test can break
// exactly one rule of the file's structure.
namespace MediaBytes {

inline QByteArray be16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}
inline QByteArray be32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}
inline QByteArray be64(quint64 value) {
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// An MP4 box with a 32-bit size.
inline QByteArray box(const char* type, const QByteArray& body) {
    return be32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

struct Track {
    QByteArray handler = "vide";
    quint16 width = 320;
    quint16 height = 240;
    int mdhdVersion = 0;
    quint32 timescale = 1000;
    quint64 duration = 1000;
    QList<QByteArray> sampleEntries{"avc1"};
};

inline QByteArray trak(const Track& track) {
    const QByteArray tkhd = box("tkhd", QByteArray(76, '\0') + be32(quint32(track.width) << 16) +
                                            be32(quint32(track.height) << 16));
    QByteArray mdhdBody = QByteArray(1, char(track.mdhdVersion)) + QByteArray(3, '\0');
    if (track.mdhdVersion == 1)
        mdhdBody += QByteArray(16, '\0') + be32(track.timescale) + be64(track.duration) + QByteArray(4, '\0');
    else
        mdhdBody +=
            QByteArray(8, '\0') + be32(track.timescale) + be32(quint32(track.duration)) + QByteArray(4, '\0');
    const QByteArray hdlr = box("hdlr", QByteArray(8, '\0') + track.handler + QByteArray(13, '\0'));
    QByteArray entries;
    for (const QByteArray& type : track.sampleEntries)
        entries += box(type.constData(), QByteArray(78, '\0'));
    const QByteArray stsd =
        box("stsd", QByteArray(4, '\0') + be32(quint32(track.sampleEntries.size())) + entries);
    return box("trak", tkhd + box("mdia", box("mdhd", mdhdBody) + hdlr + box("minf", box("stbl", stsd))));
}

inline QByteArray ftyp() {
    return box("ftyp", QByteArray("isom") + be32(512) + QByteArray("isomavc1"));
}

inline QByteArray mdat() {
    return box("mdat", QByteArray(64, '\x5a'));
}

// ftyp, moov with the tracks, mdat.
inline QByteArray mp4(const QList<Track>& tracks = {Track{}}) {
    QByteArray traks;
    for (const Track& track : tracks)
        traks += trak(track);
    return ftyp() + box("moov", traks) + mdat();
}

// A JPEG frame header (`code` C0 for baseline) of one component.
inline QByteArray startOfFrame(quint8 code, quint16 height, quint16 width) {
    return QByteArray("\xFF", 1) + char(code) + be16(11) + char(8) + be16(height) + be16(width) +
           QByteArray("\x01\x01\x11\x00", 4);
}

inline QByteArray segment(quint8 code, const QByteArray& body) {
    return QByteArray("\xFF", 1) + char(code) + be16(quint16(body.size() + 2)) + body;
}

inline QByteArray startOfScan() {
    return segment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6)) + QByteArray(16, '\x55');
}

// Start of image, the segments, end of image.
inline QByteArray jpeg(const QByteArray& segments) {
    return QByteArray("\xFF\xD8", 2) + segments + QByteArray("\xFF\xD9", 2);
}

inline QByteArray jpeg(quint16 width, quint16 height, quint8 frameCode = 0xC0) {
    return jpeg(segment(0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)) +
                startOfFrame(frameCode, height, width) + startOfScan());
}

// A real encoder's JPEG whose frame header claims another size than its picture data has: the first
// start-of-frame segment rewritten, everything else (the data and its end) as it was.
inline QByteArray withFrameSize(QByteArray jpeg, quint16 width, quint16 height) {
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 code = quint8(jpeg[at + 1]);
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            jpeg.replace(at + 5, 2, be16(height));
            jpeg.replace(at + 7, 2, be16(width));
            return jpeg;
        }
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return {};
}

// A real muxer's MP4 whose container claims another picture size than its H.264 stream has: the
// first track header's and the first avc1 sample entry's width and height rewritten.
inline QByteArray withTrackSize(QByteArray mp4, quint16 width, quint16 height) {
    const qsizetype tkhd = mp4.indexOf("tkhd") - 4;
    const qsizetype avc1 = mp4.indexOf("avc1", tkhd) - 4;
    if (tkhd < 0 || avc1 < 0)
        return {};
    const qsizetype tkhdEnd = tkhd + qFromBigEndian<quint32>(mp4.constData() + tkhd);
    mp4.replace(tkhdEnd - 8, 8, be32(quint32(width) << 16) + be32(quint32(height) << 16));
    mp4.replace(avc1 + 32, 4, be16(width) + be16(height));
    return mp4;
}

} // namespace MediaBytes
