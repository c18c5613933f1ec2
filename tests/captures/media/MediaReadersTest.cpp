/*
 * Checks the parsers that read size and duration from the structure of MP4 and JPEG files without
 * decoding them. Table tests build files byte by byte with the MediaBytes helpers, change one
 * detail and compare the facts, with an empty result standing for a refusal. Encoded samples,
 * whole and cut short, then go through the overloads that take a path. The last test goes through
 * the asynchronous entry point, which chooses the parser by record kind and poster flag and keeps
 * file system failures apart from bad content.
 */
#include "captures/media/MediaReaders.h"

#include "MediaBytes.h"
#include "MediaSamples.h"
#include "captures/records/RecordErrors.h"
#include "core/wire/FormatError.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace MediaBytes;

namespace {

// Turns a FormatError into an empty result so that refusals fit into a table. Other exceptions
// pass through and fail the test. The bytes come by value because QBuffer wants a pointer to a
// modifiable array.
std::optional<MediaFacts> readMp4(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        return parseMp4Facts(buffer);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

std::optional<MediaFacts> readJpeg(QByteArray bytes, bool isPoster) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        return parseJpegFacts(buffer, isPoster);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// Starts from the default Track, which gives 320 x 240 and 1000 ms, so a row states only what
// differs from a valid file.
Track video(std::function<void(Track&)> change = {}) {
    Track track;
    if (change)
        change(track);
    return track;
}

// The same box as `box`, with a 64-bit size.
QByteArray largeBox(const char* type, const QByteArray& body, quint64 size) {
    return be32(1) + QByteArray(type, 4) + be64(size) + body;
}

// The first `count` boxes at the top level: ftyp, moov and mdat, then empty "free" boxes.
QByteArray mp4WithTopLevelBoxes(int count) {
    QByteArray bytes = mp4();
    // Starts at 3 for the boxes mp4() already has: a count of 10000 adds 9997.
    for (int i = 3; i < count; ++i)
        bytes += box("free", {});
    return bytes;
}

class MediaReadersTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

} // namespace

// A file is accepted with exactly one video track that has an AVC sample entry, no sound track,
// and a size and duration within limits. Rows at a limit come in pairs, such as 1800000 and
// 1800001 ms or 10000 and 10001 boxes, so that a shift by one is noticed.
TEST(MediaReaders, Mp4StructureRules) {
    const MediaFacts standard{320, 240, 1000};
    const QByteArray valid = mp4();
    QByteArray beyondParent = valid;
    // The moov claims one byte more than the rest of the file holds.
    beyondParent.replace(ftyp().size(), 4,
                         be32(quint32(box("moov", trak(Track{})).size() + mdat().size() + 1)));

    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<MediaFacts> expected;
    } cases[] = {
        {"valid", valid, standard},
        {"avc3 entry", mp4({video([](Track& t) { t.sampleEntries = {"avc3"}; })}), standard},
        {"avc1 after another entry", mp4({video([](Track& t) {
             t.sampleEntries = {"hev1", "avc1"};
         })}),
         standard},
        {"only HEVC entries", mp4({video([](Track& t) {
             t.sampleEntries = {"hvc1", "hev1"};
         })}),
         std::nullopt},
        {"no sample entry", mp4({video([](Track& t) { t.sampleEntries = {}; })}), std::nullopt},
        {"33 sample entries", mp4({video([](Track& t) { t.sampleEntries = QList<QByteArray>(33, "avc1"); })}),
         std::nullopt},
        {"sound track", mp4({Track{}, video([](Track& t) { t.handler = "soun"; })}), std::nullopt},
        {"sound track first", mp4({video([](Track& t) { t.handler = "soun"; }), Track{}}), std::nullopt},
        {"timed-text track", mp4({video([](Track& t) { t.handler = "text"; }), Track{}}), standard},
        {"two video tracks", mp4({Track{}, Track{}}), std::nullopt},
        {"no video track", mp4({video([](Track& t) { t.handler = "text"; })}), std::nullopt},
        {"no track", mp4({}), std::nullopt},
        {"mdhd version 2", mp4({video([](Track& t) { t.mdhdVersion = 2; })}), std::nullopt},
        {"mdhd version 1", mp4({video([](Track& t) {
             t.mdhdVersion = 1;
             t.timescale = 90000;
             t.duration = 90000;
         })}),
         standard},
        {"64-bit duration with its top bit set", mp4({video([](Track& t) {
             t.mdhdVersion = 1;
             t.duration = 0x8000000000000000ull;
         })}),
         std::nullopt},
        {"huge 64-bit duration", mp4({video([](Track& t) {
             t.mdhdVersion = 1;
             t.timescale = 1;
             t.duration = 0x7FFFFFFFFFFFFFFFull;
         })}),
         std::nullopt},
        {"half a millisecond rounds up", mp4({video([](Track& t) {
             t.timescale = 2000;
             t.duration = 1;
         })}),
         MediaFacts{320, 240, 1}},
        {"rounds to 0 ms", mp4({video([](Track& t) {
             t.timescale = 90000;
             t.duration = 1;
         })}),
         std::nullopt},
        {"timescale 0", mp4({video([](Track& t) { t.timescale = 0; })}), std::nullopt},
        {"duration 0", mp4({video([](Track& t) { t.duration = 0; })}), std::nullopt},
        {"longest duration", mp4({video([](Track& t) { t.duration = 1800000; })}),
         MediaFacts{320, 240, 1800000}},
        {"too long", mp4({video([](Track& t) { t.duration = 1800001; })}), std::nullopt},
        {"1920 x 1080", mp4({video([](Track& t) {
             t.width = 1920;
             t.height = 1080;
         })}),
         MediaFacts{1920, 1080, 1000}},
        {"1920 x 1088", mp4({video([](Track& t) {
             t.width = 1920;
             t.height = 1088;
         })}),
         std::nullopt},
        {"1921 wide", mp4({video([](Track& t) { t.width = 1921; })}), std::nullopt},
        {"zero width", mp4({video([](Track& t) { t.width = 0; })}), std::nullopt},
        {"leading free box", box("free", {}) + valid, std::nullopt},
        {"no mdat", ftyp() + box("moov", trak(Track{})), std::nullopt},
        {"moov inside another box", ftyp() + box("udta", box("moov", trak(Track{}))) + mdat(), std::nullopt},
        {"mdat of size 0 runs to the end", ftyp() + box("moov", trak(Track{})) + be32(0) + "mdat" + "data",
         standard},
        {"ftyp with a 64-bit size", largeBox("ftyp", "isom", 20) + box("moov", trak(Track{})) + mdat(),
         standard},
        {"64-bit size with its top bit set", largeBox("ftyp", "isom", 0x8000000000000014ull) + valid.mid(16),
         std::nullopt},
        {"64-bit size that would wrap past the end",
         largeBox("ftyp", "isom", 0x7FFFFFFFFFFFFFF0ull) + valid.mid(16), std::nullopt},
        {"64-bit size below its header", largeBox("ftyp", "isom", 12) + valid.mid(16), std::nullopt},
        {"size below the header", be32(4) + valid.mid(4), std::nullopt},
        {"box beyond its parent", beyondParent, std::nullopt},
        {"trailing bytes shorter than a header", valid + "abc", std::nullopt},
        {"shorter than 32 bytes", ftyp(), std::nullopt},
        {"10000 boxes in a level", mp4WithTopLevelBoxes(10000), standard},
        {"10001 boxes in a level", mp4WithTopLevelBoxes(10001), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readMp4(c.bytes), c.expected) << c.name;
}

TEST(MediaReaders, Mp4TrackBoxesMustBeWhole) {
    const QByteArray valid = mp4();
    // Renames one box in place, so the reader meets a sound structure in which just that box is
    // missing.
    const auto without = [&valid](const char* type, const QByteArray& replacement) {
        QByteArray bytes = valid;
        // A box starts with its size, four bytes before its type.
        const qsizetype at = bytes.indexOf(type) - 4;
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + at);
        // Keeps every size above it right: the box turns into a "skip" box of the same length.
        bytes.replace(at + 4, 4, replacement.isEmpty() ? QByteArray("skip") : replacement);
        EXPECT_GT(size, 0u);
        return bytes;
    };
    for (const char* type : {"tkhd", "mdia", "hdlr", "mdhd", "minf", "stbl", "stsd"})
        EXPECT_EQ(readMp4(without(type, {})), std::nullopt) << type;

    // A track header of 15 bytes has no room for its size fields.
    QByteArray shortHeader = mp4();
    // Has to equal the tkhd in mp4() byte for byte, since replace() finds it by content. Width and
    // height are 16.16 fixed-point numbers, hence the shift by 16.
    const QByteArray tkhd = box("tkhd", QByteArray(76, '\0') + be32(320u << 16) + be32(240u << 16));
    const QByteArray small = box("tkhd", QByteArray(7, '\0'));
    shortHeader.replace(tkhd, small);
    // The enclosing sizes shrink with it.
    const qint64 delta = tkhd.size() - small.size();
    for (const char* parent : {"moov", "trak"}) {
        const qsizetype at = shortHeader.indexOf(parent) - 4;
        shortHeader.replace(at, 4,
                            be32(quint32(qFromBigEndian<quint32>(shortHeader.constData() + at) - delta)));
    }
    EXPECT_EQ(readMp4(shortHeader), std::nullopt);

    // A sample entry whose size is below 8, or that runs past its stsd.
    for (const quint32 entrySize : {4u, 7u, 87u, 0xFFFFFFFFu}) {
        QByteArray bytes = mp4();
        // The four bytes before the entry's type are its size. Only this field changes, so the
        // boxes around it stay consistent.
        bytes.replace(bytes.lastIndexOf("avc1") - 4, 4, be32(entrySize));
        EXPECT_EQ(readMp4(bytes), std::nullopt) << entrySize;
    }
}

// The reader walks the markers up to the frame header, which must come before the scan and within
// the first MiB, and also wants the end marker as the last two bytes. A photo passes at 4096 and
// fails at 4097 pixels; a poster passes with a longer side of 640 and fails at 641.
TEST(MediaReaders, JpegMarkerRules) {
    const QByteArray baseline = jpeg(640, 480);
    // Takes the height before the width, as the frame header stores them, while jpeg() takes the
    // width first.
    const QByteArray frame = startOfFrame(0xC0, 480, 640);
    // Two bytes of marker, two of length and 65000 of body make 65004, close to the most a 16-bit
    // length can cover.
    const QByteArray app = segment(0xE1, QByteArray(65000, 'x'));
    QByteArray deepFrame;
    for (int i = 0; i < 17; ++i) // 17 × 65004 bytes push the frame header past the first MiB
        deepFrame += app;

    struct Case {
        const char* name;
        QByteArray bytes;
        bool isPoster;
        std::optional<MediaFacts> expected;
    } cases[] = {
        {"baseline photo", baseline, false, MediaFacts{640, 480, {}}},
        {"baseline poster", baseline, true, MediaFacts{640, 480, {}}},
        {"progressive", jpeg(800, 600, 0xC2), false, MediaFacts{800, 600, {}}},
        {"arithmetic coded", jpeg(800, 600, 0xC9), false, MediaFacts{800, 600, {}}},
        {"lossless hierarchical arithmetic", jpeg(800, 600, 0xCF), false, MediaFacts{800, 600, {}}},
        {"DHT is no frame header", jpeg(segment(0xC4, QByteArray(30, '\0')) + startOfScan()), false,
         std::nullopt},
        {"poster 641 wide", jpeg(641, 480), true, std::nullopt},
        {"poster 481 x 640", jpeg(481, 640), true, MediaFacts{481, 640, {}}},
        {"photo 4096 x 4096", jpeg(4096, 4096), false, MediaFacts{4096, 4096, {}}},
        {"photo 4097 high", jpeg(100, 4097), false, std::nullopt},
        {"zero height", jpeg(100, 0), false, std::nullopt},
        {"fill bytes and restart markers",
         jpeg(QByteArray("\xFF\xFF\xFF\xD0\xFF\x01", 6) + frame + startOfScan()), false,
         MediaFacts{640, 480, {}}},
        {"scan before the frame", jpeg(startOfScan() + frame), false, std::nullopt},
        {"no frame header", jpeg(segment(0xE0, "JFIF")), false, std::nullopt},
        {"trailing bytes after the end", baseline + "x", false, std::nullopt},
        {"no end of image", baseline.chopped(2), false, std::nullopt},
        {"no start of image", baseline.mid(2), false, std::nullopt},
        {"segment length 0", jpeg(QByteArray("\xFF\xE0\x00\x00", 4) + frame), false, std::nullopt},
        {"segment length 1", jpeg(QByteArray("\xFF\xE0\x00\x01", 4) + frame), false, std::nullopt},
        {"segment past the data", QByteArray("\xFF\xD8\xFF\xE0\xFF\xFF\xFF\xD9", 8), false, std::nullopt},
        {"frame header of 6 bytes", jpeg(segment(0xC0, QByteArray("\x08\x01\xE0\x02", 4)) + startOfScan()),
         false, std::nullopt},
        {"frame header behind the first MiB", jpeg(deepFrame + frame + startOfScan()), false, std::nullopt},
        {"frame header just inside the first MiB", jpeg(deepFrame.left(65004 * 16) + frame + startOfScan()),
         false, MediaFacts{640, 480, {}}},
        {"only fill bytes", QByteArray("\xFF\xD8", 2) + QByteArray(40, '\xFF') + QByteArray("\xFF\xD9", 2),
         false, std::nullopt},
        {"4 bytes", QByteArray("\xFF\xD8\xFF\xD9", 4), false, std::nullopt},
        {"poster over 2 MiB",
         jpeg(segment(0xE1, QByteArray(100, 'x')) + frame + startOfScan() +
              QByteArray(2 * 1024 * 1024, '\x55')),
         true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readJpeg(c.bytes, c.isPoster), c.expected) << c.name;
}

// Shows that the rules tried on handmade bytes also fit what encoders write, including padding and
// boxes the helpers never produce.
TEST_F(MediaReadersTest, RealEncodedFiles) {
    const QString photo = MediaSamples::jpeg(dir.path(), QStringLiteral("photo.jpg"), {320, 240});
    EXPECT_EQ(parseJpegFacts(photo, false), (MediaFacts{320, 240, {}}));
    EXPECT_EQ(parseJpegFacts(photo, true), (MediaFacts{320, 240, {}}));

    const QString clip = MediaSamples::h264Mp4(dir.path(), QStringLiteral("clip.mp4"), {320, 240}, 30);
    const MediaFacts facts = parseMp4Facts(clip);
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
    ASSERT_TRUE(facts.durationMs);
    EXPECT_NEAR(double(*facts.durationMs), 1000.0, 50.0);

    const QString withSound =
        MediaSamples::h264Mp4(dir.path(), QStringLiteral("sound.mp4"), {320, 240}, 30, /*withAudio=*/true);
    // The picture is the same as in the clip above; the added sound track alone leads to the
    // refusal.
    EXPECT_THROW(parseMp4Facts(withSound), FormatError);
    const QString mpeg4 = MediaSamples::mpeg4Mp4(dir.path(), QStringLiteral("mp4v.mp4"), {320, 240}, 30);
    EXPECT_THROW(parseMp4Facts(mpeg4), FormatError);
    // A photo is no video, and a video no photo.
    EXPECT_THROW(parseMp4Facts(photo), FormatError);
    EXPECT_THROW(parseJpegFacts(clip, false), FormatError);

    // Cut anywhere, the files are refused as malformed, never read past their end.
    for (const QString& path : {photo, clip}) {
        const QByteArray bytes = MediaSamples::read(path);
        // 31 is one below the 32 bytes an MP4 needs. Losing just the last byte breaks the end
        // marker of the photo and leaves the last box of the clip longer than the file.
        for (const qsizetype length : {qsizetype(0), qsizetype(8), qsizetype(31), qsizetype(100),
                                       bytes.size() / 2, bytes.size() - 1}) {
            const QString cut = MediaSamples::write(dir.path(), QStringLiteral("cut"), bytes.left(length));
            EXPECT_THROW(
                readMediaStructureNow(cut, path == clip ? RecordKind::video : RecordKind::photo, false),
                FormatError)
                << path.toStdString() << " cut at " << length;
        }
    }
}

// The kind decides the parser, not the file name or content: the clip read as a photo fails as a
// malformed JPEG. The sizes differ between the two files, so a mix-up would show in the facts.
TEST_F(MediaReadersTest, StructureByKindOffTheUiThread) {
    const QString poster = MediaSamples::write(dir.path(), QStringLiteral("poster.jpg"), jpeg(640, 360));
    const QString clip = MediaSamples::write(dir.path(), QStringLiteral("clip.mp4"), mp4());
    EXPECT_EQ(awaitTask(readMediaStructure(poster, RecordKind::photo, false)), (MediaFacts{640, 360, {}}));
    // A video's poster is read as a JPEG.
    EXPECT_EQ(awaitTask(readMediaStructure(poster, RecordKind::video, true)), (MediaFacts{640, 360, {}}));
    EXPECT_EQ(awaitTask(readMediaStructure(clip, RecordKind::video, false)), (MediaFacts{320, 240, 1000}));
    EXPECT_THROW(awaitTask(readMediaStructure(clip, RecordKind::photo, false)), FormatError);
    // A missing file is the file system's failure, not the content's.
    EXPECT_THROW(
        awaitTask(readMediaStructure(dir.filePath(QStringLiteral("gone.mp4")), RecordKind::video, false)),
        RecordFileSystemError);
}
