/*
 * Reads picture size and duration straight from the structure of MP4 and JPEG files, without
 * decoding them. The path overloads open the file and pass it to the device overloads, which do
 * the parsing through a bounds-checked reader. For MP4 the parser walks the nested boxes from the
 * top level down to the sample descriptions of the video track; for JPEG it steps from segment to
 * segment until the first frame header. Content that breaks a rule ends in a FormatError, while a
 * failing open, seek or read ends in a RecordFileSystemError.
 */
#include "captures/media/MediaReaders.h"

#include "captures/records/RecordErrors.h"
#include "core/wire/FormatError.h"

#include <QFile>
#include <QList>
#include <QtEndian>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Every size and offset below comes from the file: each sum is checked before it is used, so a
// crafted size can never wrap around and point back into the file.
qint64 checkedAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw FormatError("Invalid media offset");
    return sum;
}

// A media file opened for reading, with exact reads that never run past its end.
class MediaFile {
public:
    // The device is borrowed and must outlive this object. Its length is taken once, here, and all
    // later bounds rest on it.
    explicit MediaFile(QIODevice& device)
        : device_(device)
        , length_(device.size()) {}

    qint64 length() const { return length_; }

    // Exactly `count` bytes at `position`; fewer (the end of the file) is a format error.
    QByteArray readExactly(qint64 position, qint64 count) {
        if (position < 0 || count < 0)
            throw FormatError("Invalid media read");
        // Subtracting avoids a sum that could overflow. In a file of 100 bytes, 8 bytes can be
        // read at position 92 but not at 93.
        if (count > length_ || position > length_ - count)
            throw FormatError("Unexpected end of media file");
        if (!device_.seek(position))
            throw readFailure();
        QByteArray bytes = device_.read(count);
        // The range was inside the file, so a short read is a storage failure (the file may have
        // shrunk), not a format error.
        if (bytes.size() != count)
            throw readFailure();
        return bytes;
    }

private:
    RecordFileSystemError readFailure() const {
        // Only a QFile has a name to report; for other devices the error carries an empty path.
        const auto* file = qobject_cast<const QFile*>(&device_);
        return RecordFileSystemError(QStringLiteral("Could not read the media file"),
                                     file ? file->fileName() : QString());
    }

    QIODevice& device_;
    qint64 length_ = 0;
};

// Opens the file for one reader; QFile closes it on every way out.
std::unique_ptr<QFile> openMediaFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw RecordFileSystemError(QStringLiteral("Could not open the media file"), path);
    return file;
}

// These readers do not check bounds: the caller must already hold enough bytes from `at` on.
quint32 be32(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}
qint64 be64(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<qint64>(bytes.constData() + at);
}
int be16(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

// Where a box lies in the file; its body is read only when needed. Boxes from readMp4Boxes have a
// size no smaller than their header and end within the range they were read from.
struct Mp4Box {
    QByteArray type; // 4 characters
    qint64 offset = 0;
    qint64 size = 0; // the whole box, header included
    qint64 headerSize = 0;

    qint64 bodyStart() const { return offset + headerSize; }
    qint64 end() const { return offset + size; }
};

// What one track says about itself. isH264 is looked up only for video tracks and stays false for
// others.
struct Mp4TrackFacts {
    QByteArray handler;
    qint64 width = 0;
    qint64 height = 0;
    qint64 durationMs = 0;
    bool isH264 = false;
};

// The boxes of [start, end), in file order.
QList<Mp4Box> readMp4Boxes(MediaFile& file, qint64 start, qint64 end) {
    QList<Mp4Box> boxes;
    qint64 position = start;
    while (position < end) {
        // Bounds the list, and so the work, for a file made of countless tiny boxes.
        if (boxes.size() >= MediaLimits::mp4MaxBoxesPerLevel)
            throw FormatError("Too many MP4 boxes");
        // Leftover bytes too few for a header reject the file; they are not skipped as padding.
        if (end - position < 8)
            throw FormatError("Truncated MP4 box header");
        const QByteArray header = file.readExactly(position, 8);
        const quint32 size32 = be32(header, 0);
        Mp4Box box{header.mid(4, 4), position, 0, 8};
        // Size 1 means that the real size follows the type as a 64-bit number, which makes the
        // header 16 bytes long.
        if (size32 == 1) {
            box.size = be64(file.readExactly(checkedAdd(position, 8), 8), 0);
            box.headerSize = 16;
        } else if (size32 == 0) {
            // Size 0 means that the box runs to the end of the enclosing range.
            box.size = end - position;
        } else {
            box.size = size32;
        }
        // A 64-bit size with its top bit set reads as negative and fails here.
        if (box.size < box.headerSize || box.size > end - position)
            throw FormatError("Invalid MP4 box size");
        boxes.append(box);
        // The size is at least 8 here, so the loop always moves on. A box of 24 bytes at 0 puts
        // the next one at 24.
        position += box.size;
    }
    return boxes;
}

// Fits only boxes whose body starts directly with child boxes. The stsd box has fields of its own
// first, so hasAvcSampleEntry reads it instead.
QList<Mp4Box> childrenOf(MediaFile& file, const Mp4Box& box) {
    return readMp4Boxes(file, box.bodyStart(), box.end());
}

// When a type occurs more than once, the first box in file order wins and the others are ignored.
std::optional<Mp4Box> firstOf(const QList<Mp4Box>& boxes, const char* type) {
    for (const Mp4Box& box : boxes)
        if (box.type == type)
            return box;
    return std::nullopt;
}

Mp4Box requireChild(const QList<Mp4Box>& boxes, const char* type) {
    std::optional<Mp4Box> found = firstOf(boxes, type);
    if (!found)
        throw FormatError("Missing MP4 box");
    return *found;
}

qint64 readMdhdDurationMs(MediaFile& file, const Mp4Box& mdhd) {
    // 32 bytes cover both versions; for version 0 they may run into the following bytes.
    const QByteArray body = file.readExactly(mdhd.bodyStart(), 32);
    const int version = quint8(body[0]);
    qint64 timescale = 0;
    qint64 duration = 0;
    if (version == 0) {
        timescale = be32(body, 12);
        duration = be32(body, 16);
    } else if (version == 1) {
        timescale = be32(body, 20);
        duration = be64(body, 24);
    } else {
        throw FormatError("Invalid MP4 media header version");
    }
    // A zero timescale would divide by zero below, and a 64-bit duration with its top bit set
    // reads as negative.
    if (timescale == 0 || duration <= 0)
        throw FormatError("Invalid MP4 media duration");
    // Computed as double because a large duration times 1000 could overflow 64 bits. A duration of
    // 150150 at timescale 30000 gives 5005 ms.
    const double milliseconds = std::round(double(duration) * 1000.0 / double(timescale));
    // Anything this long fails the duration bound; keep it representable.
    return milliseconds >= 9.0e15 ? qint64(9.0e15) : qint64(milliseconds);
}

bool hasAvcSampleEntry(MediaFile& file, const Mp4Box& stsd) {
    const QByteArray head = file.readExactly(stsd.bodyStart(), 8);
    // The entry count follows four bytes of version and flags; the entries start right after it.
    const quint32 count = be32(head, 4);
    if (count < 1 || count > quint32(MediaLimits::mp4MaxSampleEntries))
        throw FormatError("Invalid MP4 sample entry count");
    qint64 position = checkedAdd(stsd.bodyStart(), 8);
    for (quint32 index = 0; index < count; ++index) {
        const QByteArray entry = file.readExactly(position, 8);
        const qint64 size = be32(entry, 0);
        // The minimum of 8 keeps the loop moving, and the rest keeps each entry inside the stsd
        // box.
        if (size < 8 || position > stsd.end() || size > stsd.end() - position)
            throw FormatError("Invalid MP4 sample entry");
        const QByteArray type = entry.mid(4, 4);
        // The first AVC entry settles it; entries after it are not checked.
        if (type == "avc1" || type == "avc3")
            return true;
        position += size;
    }
    return false;
}

Mp4TrackFacts readMp4TrackFacts(MediaFile& file, const Mp4Box& trak) {
    const QList<Mp4Box> children = childrenOf(file, trak);
    const Mp4Box tkhd = requireChild(children, "tkhd");
    const Mp4Box mdia = requireChild(children, "mdia");
    if (tkhd.size <= 15)
        throw FormatError("Invalid MP4 track header");
    Mp4TrackFacts facts;
    // The last 8 bytes: width and height as 16.16 fixed point; the integer parts count.
    const QByteArray size = file.readExactly(tkhd.end() - 8, 8);
    // Reading only the upper two bytes drops the fraction: 07 80 00 00 gives 1920.
    facts.width = be16(size, 0);
    facts.height = be16(size, 4);

    const QList<Mp4Box> media = childrenOf(file, mdia);
    const Mp4Box hdlr = requireChild(media, "hdlr");
    const Mp4Box mdhd = requireChild(media, "mdhd");
    // The handler type sits 8 bytes into the body, after version, flags and one 4-byte field.
    facts.handler = file.readExactly(hdlr.bodyStart(), 12).mid(8, 4);
    facts.durationMs = readMdhdDurationMs(file, mdhd);
    // Only video tracks need a sample table. Every track, whatever its handler, must still have a
    // valid header and a positive duration, or the whole file is rejected.
    if (facts.handler == "vide") {
        const Mp4Box minf = requireChild(media, "minf");
        const Mp4Box stbl = requireChild(childrenOf(file, minf), "stbl");
        const Mp4Box stsd = requireChild(childrenOf(file, stbl), "stsd");
        facts.isH264 = hasAvcSampleEntry(file, stsd);
    }
    return facts;
}

// C4, C8 and CC lie in the same range but are no frame headers (C4 holds Huffman tables); reading
// a size from them would give nonsense.
bool isStartOfFrame(int marker) {
    switch (marker) {
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xCF:
        return true;
    default:
        return false;
    }
}

// These markers stand alone. Reading a length after them would take the next marker's bytes for a
// size and lose the segment chain.
bool hasNoLength(int marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

} // namespace

MediaFacts parseMp4Facts(const QString& path) {
    // The temporary owner lives until the end of the full expression, so the file stays open for
    // the whole parse and is closed afterwards.
    return parseMp4Facts(*openMediaFile(path));
}

MediaFacts parseMp4Facts(QIODevice& device) {
    MediaFile file(device);
    const qint64 length = file.length();
    if (length < MediaLimits::mp4MinBytes || length > MediaLimits::mp4MaxBytes)
        throw FormatError("Invalid MP4 file length");

    const QList<Mp4Box> top = readMp4Boxes(file, 0, length);
    if (top.isEmpty() || top.first().type != "ftyp")
        throw FormatError("MP4 file does not start with ftyp");
    const std::optional<Mp4Box> moov = firstOf(top, "moov");
    // The media data only has to be present; its content is not looked at.
    if (!moov || !firstOf(top, "mdat"))
        throw FormatError("Missing MP4 box");

    std::optional<Mp4TrackFacts> video;
    for (const Mp4Box& box : childrenOf(file, *moov)) {
        if (box.type != "trak")
            continue;
        const Mp4TrackFacts track = readMp4TrackFacts(file, box);
        if (track.handler == "soun")
            throw FormatError("MP4 video has a sound track");
        // Tracks that are neither sound nor video, such as metadata, are tolerated and leave the
        // result unchanged.
        if (track.handler != "vide")
            continue;
        if (video)
            throw FormatError("MP4 video has more than one video track");
        if (!track.isH264)
            throw FormatError("MP4 video track is not H.264");
        video = track;
    }
    // Also catches a movie without any video track, since nothing was stored in the loop then.
    if (!video || video->width <= 0 || video->width > MediaLimits::videoMaxWidth || video->height <= 0 ||
        video->height > MediaLimits::videoMaxHeight || video->durationMs <= 0 ||
        video->durationMs > MediaLimits::videoMaxDurationMs)
        throw FormatError("Invalid MP4 video track");
    return MediaFacts{video->width, video->height, video->durationMs};
}

MediaFacts parseJpegFacts(const QString& path, bool isPoster) {
    return parseJpegFacts(*openMediaFile(path), isPoster);
}

MediaFacts parseJpegFacts(QIODevice& device, bool isPoster) {
    MediaFile file(device);
    const qint64 length = file.length();
    const qint64 maxBytes = isPoster ? MediaLimits::posterMaxBytes : MediaLimits::photoMaxBytes;
    const qint64 maxSide = isPoster ? MediaLimits::posterMaxSide : MediaLimits::photoMaxSide;
    if (length < MediaLimits::jpegMinBytes || length > maxBytes)
        throw FormatError("Invalid JPEG file length");

    // Only this first part is searched, so the frame header must lie within it.
    const QByteArray bytes = file.readExactly(0, std::min(length, MediaLimits::jpegScanBytes));
    const auto at = [&bytes](qsizetype index) { return int(quint8(bytes[index])); };
    if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8)
        throw FormatError("Missing JPEG start of image");
    // Read from the real end of the file, which may lie beyond the scanned part. Extra bytes after
    // the end marker therefore reject the file.
    const QByteArray tail = file.readExactly(length - 2, 2);
    if (quint8(tail[0]) != 0xFF || quint8(tail[1]) != 0xD9)
        throw FormatError("Missing JPEG end of image");

    const qsizetype count = bytes.size();
    qsizetype index = 2;
    while (index + 4 <= count) {
        // Skips the FF that introduces a marker together with any FF fill bytes before it.
        while (index < count && at(index) == 0xFF)
            ++index;
        if (index >= count)
            break;
        const qsizetype marker = index;
        const int code = at(marker);
        if (hasNoLength(code)) {
            index = marker + 1;
            continue;
        }
        // Needed despite the loop condition, because skipping fill bytes may have moved the marker
        // close to the end.
        if (marker + 3 > count)
            throw FormatError("Truncated JPEG segment");
        const qsizetype segmentLength = be16(bytes, marker + 1);
        // The length counts its own two bytes but not the marker. The segment must end within the
        // scanned part, even when the file goes on.
        if (segmentLength < 2 || marker + 1 + segmentLength > count)
            throw FormatError("Invalid JPEG segment length");
        if (isStartOfFrame(code)) {
            // The width ends 7 bytes after the marker, so a length of 7 is the least that covers
            // both sides of the picture.
            if (segmentLength < 7)
                throw FormatError("Invalid JPEG frame header");
            // Height comes before width, after one precision byte: C0 00 11 08 04 38 07 80 gives a
            // height of 1080 and a width of 1920.
            const qint64 height = be16(bytes, marker + 4);
            const qint64 width = be16(bytes, marker + 6);
            if (width <= 0 || width > maxSide || height <= 0 || height > maxSide)
                throw FormatError("Invalid JPEG picture size");
            return MediaFacts{width, height, std::nullopt};
        }
        // Compressed picture data without segment lengths follows a scan header, so the walk
        // cannot go on past it.
        if (code == 0xDA)
            throw FormatError("JPEG scan before its frame header");
        // A marker at index 3 with length 16 leads to index 20, where the next FF is expected.
        index = marker + 1 + segmentLength;
    }
    // Also reached when the frame header lies beyond the scanned part.
    throw FormatError("Missing JPEG frame header");
}

// The kind and the poster flag choose the parser, not the file's content, so a file of the wrong
// format fails in the parser chosen for it. Reads on the calling thread.
MediaFacts readMediaStructureNow(const QString& path, RecordKind kind, bool isPoster) {
    if (kind == RecordKind::photo || isPoster)
        return parseJpegFacts(path, isPoster);
    return parseMp4Facts(path);
}
