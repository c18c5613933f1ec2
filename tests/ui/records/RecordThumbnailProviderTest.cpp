/*
 * Asks the thumbnail provider for images directly, without a QML engine, and checks the decoded
 * size or the error text. Each test gets a temporary folder with a photo and an empty file inside
 * the records folder, and one readable image just outside it. The request helper turns the
 * asynchronous answer into a plain pair.
 */
#include "ui/records/RecordThumbnailProvider.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RecordThumbnailProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(records());
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        ASSERT_TRUE(photo.save(QDir(records()).filePath(QStringLiteral("Desk_20240105_093000.jpg"))));
        // Opening for writing is enough to create the file with zero bytes.
        QFile(QDir(records()).filePath(QStringLiteral("empty.jpg"))).open(QIODevice::WriteOnly);
        // A valid image one level above the records folder: a request that climbed out would
        // really find a picture, so a null answer there shows that the path was refused.
        QImage outside(64, 64, QImage::Format_RGB32);
        outside.fill(Qt::red);
        ASSERT_TRUE(outside.save(dir.filePath(QStringLiteral("secret.jpg"))));
    }

    QString records() const { return dir.filePath(QStringLiteral("Records")); }

    // The provider's answer for that address and width: the image, or the error text.
    std::pair<QImage, QString> request(const QString& id, int width) {
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize(width, 0)));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        // The count comes first because wait() sees only later signals; an answer that finished
        // before it would otherwise cost the full 30 seconds.
        EXPECT_TRUE(finished.count() > 0 || finished.wait(30'000));
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        return {factory ? factory->image() : QImage(), response->errorString()};
    }

    QTemporaryDir dir;
    // Must stay below dir: members are built in order of declaration, and records() reads dir.
    RecordThumbnailProvider provider{RecordsFolder(records())};
};

TEST_F(RecordThumbnailProviderTest, DecodesAtTheAskedWidthAndNeverLarger) {
    const QString id = QString(32, u'a') + QStringLiteral("/Desk_20240105_093000.jpg");
    struct Case {
        int asked;
        QSize decoded;
    };
    // The photo is 4:3, so 200 wide gives 150 high. Width 0 sets no limit, and 2000 stops at the
    // photo's own 800.
    const Case cases[] = {{200, {200, 150}}, {256, {256, 192}}, {2000, {800, 600}}, {0, {800, 600}}};
    for (const Case& c : cases) {
        const auto [image, error] = request(id, c.asked);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(image.size(), c.decoded) << c.asked;
    }
}

TEST_F(RecordThumbnailProviderTest, EmptyFilesAndPathsOutsideTheRecordsFolderGiveNoPicture) {
    const QString record = QString(32, u'a') + u'/';
    const auto [empty, emptyError] = request(record + QStringLiteral("empty.jpg"), 200);
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(emptyError.endsWith(QStringLiteral(" is empty and cannot be loaded as an image.")))
        << emptyError.toStdString();
    // %2F is an encoded slash, so each name stays one segment of the address until it is decoded.
    for (const QString& name : {QStringLiteral("..%2Fsecret.jpg"), QStringLiteral("%2Ftmp%2Fsecret.jpg"),
                                QStringLiteral("missing.jpg"), QString()}) {
        const auto [image, error] = request(record + name, 200);
        EXPECT_TRUE(image.isNull()) << name.toStdString();
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
    }
}

} // namespace
