/*
 * Exercises the rules for the window's size and position: the default size, the on-screen test,
 * and reading and saving through a preferences store. The first two are static functions run over
 * tables, while the other tests use a real store in a temporary folder. There the test and the
 * service share one PersistenceService, so values the test writes are what the service reads, and
 * a save can be checked by its stored JSON.
 */
#include "desktop/WindowDimensionsService.h"

#include "core/PersistenceService.h"
#include "core/PreferenceKeys.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Callers declare the folder before the persistence, so the directory is removed only after the
// objects that use its file are gone.
std::shared_ptr<PersistenceService> persistenceIn(const QTemporaryDir& folder) {
    return std::make_shared<PersistenceService>(
        PreferencesStore::open(folder.filePath(QStringLiteral("preferences.json"))), QString(), QString(),
        LocaleControl{});
}

TEST(WindowDimensionsService, TheDefaultSizeIsClampedToTheWorkAreaAndTheMinimum) {
    // The minimum wins over the work area: 300 by 400 still gives 400 by 500, and a height of 450
    // gives 500.
    const struct {
        QSizeF workArea;
        QSizeF expected;
    } cases[] = {
        {{1366, 728}, {820, 680}},
        {{800, 600}, {800, 600}},
        {{300, 400}, {400, 500}},
        {{1920, 450}, {820, 500}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(WindowDimensionsService::defaultSize(test.workArea), test.expected)
            << test.workArea.width();
}

TEST(WindowDimensionsService, APositionIsOnScreenOnlyInsideTheDisplaysSideBySide) {
    const QList<QSizeF> one{{1920, 1080}};
    const QList<QSizeF> equal{{1920, 1080}, {1920, 1080}};
    const QList<QSizeF> tallerSecond{{1920, 1080}, {2560, 1440}};
    const QList<QSizeF> tallerFirst{{2560, 1440}, {1920, 1080}};
    // The far edges are exclusive: on one 1920 by 1080 display an x of 1919.5 counts and 1920 does
    // not. The order of the displays matters for the height: with the taller one second, y 1440 is
    // already outside, while with it first 2879 still counts.
    const struct {
        std::optional<QPointF> position;
        QList<QSizeF> displays;
        bool onScreen;
    } cases[] = {
        {std::nullopt, one, false},
        {QPointF(0, 0), one, true},
        {QPointF(1919.5, 1079.5), one, true},
        {QPointF(1920, 10), one, false},
        {QPointF(10, 1080), one, false},
        {QPointF(-1, 10), one, false},
        {QPointF(10, -300), one, false},
        {QPointF(3000, 2000), equal, true},
        {QPointF(3000, 2160), equal, false},
        {QPointF(10, 1439), tallerSecond, true},
        {QPointF(10, 1440), tallerSecond, false},
        {QPointF(10, 2879), tallerFirst, true},
        {QPointF(10, 0), {}, false},
    };
    int row = 0;
    for (const auto& test : cases)
        EXPECT_EQ(WindowDimensionsService::isPositionOnScreen(test.position, test.displays), test.onScreen)
            << "row " << row++;
}

TEST(WindowDimensionsService, AnUnusableSavedGeometryFallsBackToTheOlderKeys) {
    QTemporaryDir folder;
    auto persistence = persistenceIn(folder);
    PreferencesStore& preferences = persistence->preferences();
    preferences.setInt(PreferenceKeys::legacyWindowPosX, 30);
    preferences.setInt(PreferenceKeys::legacyWindowPosY, 40);
    preferences.setInt(PreferenceKeys::legacyWindowWidth, 900);
    WindowDimensionsService service(persistence);

    // The four strings fail in different ways: no JSON, a missing height, a height given as text,
    // and an array instead of an object. Each rejects the saved geometry as a whole, so x 1 and y
    // 2 are not taken over and the position comes from the older 30 and 40.
    for (const QString& stored :
         {QStringLiteral("not json"), QStringLiteral(R"({"x":1,"y":2,"width":3})"),
          QStringLiteral(R"({"x":1,"y":2,"width":3,"height":"4"})"), QStringLiteral("[1,2,3,4]")}) {
        preferences.setString(PreferenceKeys::windowDimensions, stored);
        const WindowDimensions read = service.readWindowDimensions();
        EXPECT_EQ(read.position, QPointF(30, 40)) << stored.toStdString();
        // The size needs both of its older keys.
        EXPECT_FALSE(read.size) << stored.toStdString();
    }

    // The older keys are still stored here, so this shows that a complete geometry takes
    // precedence, with the fraction in 10.5 kept.
    preferences.setString(PreferenceKeys::windowDimensions,
                          QStringLiteral(R"({"x":10.5,"y":20,"width":700,"height":640})"));
    const WindowDimensions read = service.readWindowDimensions();
    EXPECT_EQ(read.position, QPointF(10.5, 20));
    EXPECT_EQ(read.size, QSizeF(700, 640));
}

TEST(WindowDimensionsService, APositionOffEveryDisplayIsNotSaved) {
    QTemporaryDir folder;
    auto persistence = persistenceIn(folder);
    WindowDimensionsService service(persistence);
    service.saveWindowDimensionsIfOnScreen(QPointF(100, 50), QSizeF(820, 680));
    const std::optional<QString> saved =
        persistence->preferences().getString(PreferenceKeys::windowDimensions);
    ASSERT_TRUE(saved);
    // The text is compared exactly, so the alphabetical order of the keys and the whole numbers
    // without a decimal point count.
    EXPECT_EQ(*saved, QStringLiteral(R"({"height":680,"width":820,"x":100,"y":50})"));

    // An off-screen position drops the size with it: 600 by 600 must not replace the stored 820 by
    // 680.
    service.saveWindowDimensionsIfOnScreen(QPointF(-500, 50), QSizeF(600, 600));
    EXPECT_EQ(persistence->preferences().getString(PreferenceKeys::windowDimensions), saved);
}

} // namespace
