// The Records tab over a store of 10,000 complete records (five devices, one in four a video, real
// JPEG pictures, so every thumbnail decodes), in a real 1280×800 window:
// - open: from the request to show the tab (the page is made then, as the home shell makes it the
//   first time its tab is shown) to the swap of the first frame drawn after it, in fresh windows;
//   also the return to the tab once it has been made;
// - scrolling: the grid and the list moved by a fixed step on every frame for a few seconds; the
//   times between swapped frames;
// - a change: one record's status changing back and forth at the top of the grid, in a store of
//   10,000 and of 100,000 records; the main thread's CPU for each change (the store, its listeners,
//   the tab's view model and its diff, the tile), and with the frame that shows it.
// Run it under a display: xvfb-run -a -s "-screen 0 1920x1080x24".
#include "../Percentile.h"
#include "../captures/CompleteRecords.h"
#include "../session/EventLoopWait.h"
#include "QuickBenchmarks.h"
#include "captures/records/RecordsIndexLoader.h"
#include "core/PersistenceService.h"
#include "core/PreferencesStore.h"
#include "core/theme/ActiveTheme.h"
#include "i18n/Translations.h"
#include "ui/records/RecordDialogs.h"
#include "ui/records/RecordThumbnailProvider.h"
#include "ui/records/RecordsTabModel.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

constexpr int recordCount = 10'000;
constexpr QSize windowSize(1280, 800);

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What the records screens need beyond the store, with nothing to do: nothing is tapped here.
class IdleRecordServices : public RecordServices {
public:
    QList<ArtifactTransferLease> leases() const override { return {}; }
    QCoro::Task<void> retryFailedDownload(QString, QString) override { co_return; }
    QCoro::Task<ArtifactTransferCancelResult> cancelIncomingArtifact(QString, QString) override {
        co_return ArtifactTransferCancelResult::canceled;
    }
    void forgetPendingArtifact(const QString&) override {}
    void openPath(const QString&) override {}
    QCoro::Task<bool> shareFiles(QStringList) override { co_return false; }
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> chooseFolder() override { co_return std::nullopt; }
    QCoro::Task<std::optional<bool>> confirmOverwrite(QStringList) override { co_return std::nullopt; }
    QCoro::Task<bool> confirm(QString, QString) override { co_return false; }
    void showMessage(bool, const QString&, const std::optional<QString>&) override {}
};

// A 640×480 JPEG picture of one colour with a darker square, so thumbnails decode a real file.
QByteArray picture(QColor color) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(220, 140, 200, 200), color.darker(160));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// The records store with its records and the Records tab's view models, kept across the benchmarks.
struct RecordsScene {
    explicit RecordsScene(int count)
        : count(count) {
        QCoro::waitFor(applyGivenLocale(AppLocale::en));
        const QString records = dir.filePath(QStringLiteral("Records"));
        QDir().mkpath(records);
        const QList<RecordSource> sources{{QString(40, u'a'), QStringLiteral("Studio Mac")},
                                          {QString(40, u'b'), QStringLiteral("Office-PC")},
                                          {QString(40, u'c'), QStringLiteral("Pixel 8")},
                                          {QString(40, u'd'), QStringLiteral("Living Room PC")},
                                          {std::nullopt, QStringLiteral("This computer")}};
        // Four pictures, each record's file a hard link of one.
        QList<RecordPicture> pictures;
        for (const QColor& color : {QColor(0x4a, 0x90, 0xd9), QColor(0xd9, 0x8a, 0x4a),
                                    QColor(0x5c, 0xb8, 0x6a), QColor(0xb8, 0x5c, 0xa8)}) {
            QFile file(dir.filePath(QStringLiteral("picture-%1.jpg").arg(pictures.size())));
            if (!file.open(QIODevice::WriteOnly) || file.write(picture(color)) < 0)
                qFatal("Cannot write %s", qPrintable(file.fileName()));
            pictures.append({{}, file.fileName()});
        }
        QList<RecordEntry> entries;
        for (int n = 0; n < count; ++n)
            entries.append(completeRecord(records, n, n % 4 == 0 ? RecordKind::video : RecordKind::photo,
                                          sources[n % sources.size()], pictures[n % pictures.size()]));
        writeRecordIndexes(records, entries);
        store = std::make_unique<RecordsNotifier>(records, dir.filePath(QStringLiteral("capture-temp")));
        QCoro::waitFor(store->ready());
        model = std::make_unique<RecordsTabModel>(*store, services, settings, favorites, progress, homeTab,
                                                  DeviceType::windows);
        model->registerForQml();
        dialogs.registerForQml();
        theme.registerForQml();
    }
    ~RecordsScene() {
        model.reset();
        store->dispose();
    }

    int shownRecords() const { return model->records()->rowCount({}); }

    int count;
    QTemporaryDir dir;
    PersistenceService persistence{PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json"))),
                                   QString(), QString(), LocaleControl{}};
    SettingsNotifier settings{persistence};
    ActiveTheme theme{settings, std::nullopt};
    QStringList paired;
    FavoriteDevicesNotifier favorites{FavoriteDevicesStorage{
        [this] { return std::optional(paired); }, [this](const QStringList& texts) { paired = texts; }}};
    IdleRecordServices services;
    TransferProgressNotifier progress;
    HomeTabNotifier homeTab;
    RecordDialogs dialogs;
    std::unique_ptr<RecordsNotifier> store;
    std::unique_ptr<RecordsTabModel> model;
};

std::unique_ptr<RecordsScene> scene;

// One scene at a time: the tab's view model is the one QML singleton.
RecordsScene& recordsScene(int count = recordCount) {
    if (scene && scene->count != count)
        scene.reset();
    if (!scene)
        scene = std::make_unique<RecordsScene>(count);
    return *scene;
}

// The scene the running benchmark made, whatever its size.
RecordsScene& currentScene() {
    return scene ? *scene : recordsScene();
}

// The home shell's page container reduced to the tab before Records and the Records tab's slot, which
// makes the page the first time its tab is shown, as the shell's own slots do.
constexpr const char* kShell = R"(
import QtQuick
import QtQuick.Layouts
import Vistaro.RecordsPages

Item {
    id: shell
    property int tab: 0
    property Item page: null

    StackLayout {
        anchors.fill: parent
        currentIndex: shell.tab

        Item {}
        Item {
            id: slot
            StackLayout.onIsCurrentItemChanged: {
                if (StackLayout.isCurrentItem && shell.page === null)
                    shell.page = recordsPage.createObject(slot, { width: Qt.binding(() => slot.width),
                                                                  height: Qt.binding(() => slot.height) });
            }
        }
    }

    Component {
        id: recordsPage
        RecordsPage {}
    }
}
)";

double msSince(const QElapsedTimer& clock, qint64 fromNs) {
    return (clock.nsecsElapsed() - fromNs) / 1e6;
}

// The shell in a real window, with the moments its frames were swapped. A frame counts for a mark once
// its scene was synchronised after the mark: a frame already on its way when the mark is set does not.
class ShellWindow {
public:
    explicit ShellWindow(const QTemporaryDir& folder) {
        QFile file(folder.filePath(QStringLiteral("Shell.qml")));
        if (file.open(QIODevice::WriteOnly))
            file.write(kShell);
        file.close();
        view_.engine()->addImageProvider(QLatin1String(RecordThumbnailProvider::providerId),
                                         new RecordThumbnailProvider(currentScene().store->folder()));
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        view_.resize(windowSize);
        view_.setSource(QUrl::fromLocalFile(file.fileName()));
        for (const QQmlError& error : view_.errors())
            failure_ += error.toString() + u'\n';
        QObject::connect(
            &view_, &QQuickWindow::afterSynchronizing, &view_, [this] { syncedMark_ = mark_.load(); },
            Qt::DirectConnection);
        QObject::connect(
            &view_, &QQuickWindow::frameSwapped, &view_,
            [this] {
                const qint64 now = clock_.nsecsElapsed();
                std::lock_guard lock(mutex_);
                swaps_.push_back(now);
                if (syncedMark_ == mark_ && markedSwap_ < 0)
                    markedSwap_ = now;
            },
            Qt::DirectConnection);
        clock_.start();
        if (!failure_.isEmpty())
            return;
        view_.show();
        if (!runUntil([&] { return view_.isExposed() && swapCount() > 0; }, 10'000))
            failure_ = QStringLiteral("the window was never drawn");
    }

    // Why the window cannot be measured, else an empty text.
    const QString& failure() const { return failure_; }
    QQuickView& view() { return view_; }
    QQuickItem* page() const { return view_.rootObject()->property("page").value<QQuickItem*>(); }
    const QElapsedTimer& clock() const { return clock_; }

    // Shows the tab, 0 the one before Records, 1 Records, as the home shell does on a choice: the tab
    // notifier (which the Records tab hears) and the page container.
    void showTab(int tab) {
        currentScene().homeTab.setHomeTab(tab == 1 ? HomeTab::records : HomeTab::webcam);
        view_.rootObject()->setProperty("tab", tab);
    }

    // Lets the window draw what is pending and stand still.
    void settle(int ms) {
        runUntil([] { return false; }, ms);
    }

    // From now on the next frame synchronised counts; returns the moment.
    qint64 mark() {
        std::lock_guard lock(mutex_);
        markedSwap_ = -1;
        ++mark_;
        return clock_.nsecsElapsed();
    }
    // The swap of the first frame synchronised after the last mark; -1 before it.
    qint64 markedSwap() {
        std::lock_guard lock(mutex_);
        return markedSwap_;
    }

    int swapCount() {
        std::lock_guard lock(mutex_);
        return int(swaps_.size());
    }
    // The times between the swaps from the swap numbered `from` on, in ms.
    std::vector<double> frameTimesSince(int from) {
        std::lock_guard lock(mutex_);
        std::vector<double> times;
        for (size_t i = size_t(from) + 1; i < swaps_.size(); ++i)
            times.push_back((swaps_[i] - swaps_[i - 1]) / 1e6);
        return times;
    }

private:
    QString failure_;
    QElapsedTimer clock_;
    std::atomic<int> mark_ = 0;
    std::atomic<int> syncedMark_ = -1;
    std::mutex mutex_;
    std::vector<qint64> swaps_;
    qint64 markedSwap_ = -1;
    // Last, so that it goes first: its frames stop before what they write to.
    QQuickView view_;
};

// Shows the Records tab in the window and lets it settle; false, with the benchmark skipped, when the
// window could not be made.
bool showRecordsTab(ShellWindow& window, benchmark::State& state) {
    if (!window.failure().isEmpty()) {
        state.SkipWithError(window.failure().toStdString().c_str());
        return false;
    }
    window.showTab(1);
    window.settle(1500);
    return true;
}

// The number of the view's tiles made at the moment (its delegates under the content item).
int madeTiles(QQuickItem* view) {
    const auto content = view->property("contentItem").value<QQuickItem*>();
    int count = 0;
    for (const QQuickItem* child : content->childItems())
        count +=
            child->isVisible() && QString::fromLatin1(child->metaObject()->className()).startsWith(u"Record")
                ? 1
                : 0;
    return count;
}

// Each round opens the tab in a new window: the first showing makes the page. The tab is then left and
// shown again, which finds the page made.
void BM_RecordsTabOpen(benchmark::State& state) {
    const int rounds = int(state.range(0));
    RecordsScene& records = recordsScene();
    records.settings.setGridView(true);
    if (records.shownRecords() != recordCount) {
        state.SkipWithError("the tab does not show every record");
        return;
    }
    std::vector<double> openMs, returnMs, tilesAtFirstFrame;
    QTemporaryDir folder;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            ShellWindow window(folder);
            if (!window.failure().isEmpty()) {
                state.SkipWithError(window.failure().toStdString().c_str());
                return;
            }
            window.settle(300);

            const qint64 requested = window.mark();
            window.showTab(1);
            if (!runUntil([&] { return window.markedSwap() >= 0; }, 10'000) || !window.page()) {
                state.SkipWithError("the tab was never drawn");
                return;
            }
            openMs.push_back((window.markedSwap() - requested) / 1e6);
            const auto grid = window.page()->findChild<QQuickItem*>(QStringLiteral("recordsGrid"));
            tilesAtFirstFrame.push_back(grid ? madeTiles(grid) : 0);
            window.settle(1500);

            window.showTab(0);
            window.settle(300);
            const qint64 back = window.mark();
            window.showTab(1);
            if (!runUntil([&] { return window.markedSwap() >= 0; }, 10'000)) {
                state.SkipWithError("the tab was never drawn again");
                return;
            }
            returnMs.push_back((window.markedSwap() - back) / 1e6);
            window.showTab(0);
        }
    }
    // The first showing in the process also pays for what the program warms once (its first pictures
    // decoded, the tiles' texts and shaders).
    state.counters["open_first_ms"] = openMs.front();
    state.counters["open_median_ms"] = percentile(openMs, 0.5);
    state.counters["open_max_ms"] = percentile(openMs, 1.0);
    state.counters["return_median_ms"] = percentile(returnMs, 0.5);
    state.counters["return_max_ms"] = percentile(returnMs, 1.0);
    state.counters["tiles_first_frame"] = percentile(tilesAtFirstFrame, 0.0);
}
BENCHMARK(BM_RecordsTabOpen)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolls the grid or the list down by `step` pixels on every frame, the next step taken as soon as the
// frame before it was swapped, for a few seconds; the times between the swapped frames.
void scrollRecords(benchmark::State& state, bool grid) {
    const int seconds = int(state.range(0));
    const int step = int(state.range(1));
    RecordsScene& records = recordsScene();
    records.settings.setGridView(grid);
    QTemporaryDir folder;
    for (auto _ : state) {
        ShellWindow window(folder);
        if (!showRecordsTab(window, state))
            return;
        auto* view = window.page()->findChild<QQuickItem*>(grid ? QStringLiteral("recordsGrid")
                                                                : QStringLiteral("recordsList"));
        if (!view || !view->isVisible()) {
            state.SkipWithError("the records view is not shown");
            return;
        }
        const int firstSwap = window.swapCount();
        const qint64 started = window.clock().nsecsElapsed();
        bool scrolling = true;
        const qreal startY = view->property("contentY").toReal();
        // A step for each swapped frame, taken on the window's thread.
        const QMetaObject::Connection stepper = QObject::connect(
            &window.view(), &QQuickWindow::frameSwapped, view,
            [&] {
                if (scrolling)
                    view->setProperty("contentY", view->property("contentY").toReal() + step);
            },
            Qt::QueuedConnection);
        view->setProperty("contentY", startY + step);
        runUntil([&] { return msSince(window.clock(), started) >= seconds * 1000.0; }, seconds * 1000 + 1000);
        scrolling = false;
        QObject::disconnect(stepper);
        const std::vector<double> times = window.frameTimesSince(firstSwap);
        const double scrolled = view->property("contentY").toReal() - startY;
        const double contentHeight = view->property("contentHeight").toReal();
        if (scrolled + view->height() >= contentHeight)
            state.SkipWithError("the view reached its end before the time was up");
        state.counters["frames"] = double(times.size());
        state.counters["frame_p50_ms"] = percentile(times, 0.5);
        state.counters["frame_p95_ms"] = percentile(times, 0.95);
        state.counters["frame_max_ms"] = percentile(times, 1.0);
        state.counters["scrolled_px"] = scrolled;
        state.counters["tiles_made"] = madeTiles(view);
    }
}

void BM_RecordsGridScroll(benchmark::State& state) {
    scrollRecords(state, true);
}
void BM_RecordsListScroll(benchmark::State& state) {
    scrollRecords(state, false);
}
// Five seconds at 30 px a frame: 1,800 px a second at 60 frames a second, a brisk scroll.
BENCHMARK(BM_RecordsGridScroll)->Args({5, 30})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RecordsListScroll)->Args({5, 30})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A capture in progress, as the newest record is while it moves between awaitingTransfer and
// transferring; its tile stands first in the grid. The benchmark's CPU is the main thread's, the index
// file being written on a worker. The counters give the change itself (the store's queue, its
// listeners, the tab's view model and the tile's bindings, until the store's operation completes):
// median and slowest tenth; and the median with the frame that shows it (the window's polish and sync
// on this thread, which any frame of the window costs).
void BM_RecordChange(benchmark::State& state) {
    RecordsScene& records = recordsScene(int(state.range(0)));
    records.settings.setGridView(true);
    RecordsNotifier& store = *records.store;
    const QString id = QString(32, QLatin1Char('f'));
    QCoro::waitFor(store.createRequestedRecord({}, {}, id, RecordKind::photo, CaptureQuality::high, {}));
    QCoro::waitFor(store.transitionRecord(id, RecordStatus::capturing, {.capturedAt = Instant::nowUtc()}));
    QCoro::waitFor(store.transitionRecord(id, RecordStatus::finalizing));
    QCoro::waitFor(store.transitionRecord(id, RecordStatus::awaitingTransfer));
    QTemporaryDir folder;
    {
        ShellWindow window(folder);
        if (!showRecordsTab(window, state))
            return;
        std::vector<double> changeMs, frameMs;
        bool transferring = false;
        for (auto _ : state) {
            transferring = !transferring;
            const double before = threadCpuMs();
            window.mark();
            QCoro::waitFor(store.transitionRecord(id, transferring ? RecordStatus::transferring
                                                                   : RecordStatus::awaitingTransfer));
            changeMs.push_back(threadCpuMs() - before);
            runUntil([&] { return window.markedSwap() >= 0; }, 2'000);
            frameMs.push_back(threadCpuMs() - before);
        }
        state.counters["change_cpu_median_ms"] = percentile(changeMs, 0.5);
        state.counters["change_cpu_p90_ms"] = percentile(changeMs, 0.9);
        state.counters["with_frame_cpu_median_ms"] = percentile(frameMs, 0.5);
    }
    // The store as it was, for the other benchmarks.
    QCoro::waitFor(
        store.transitionRecord(id, RecordStatus::failed, {.errorCode = QStringLiteral("ice-failed")}));
    QCoro::waitFor(store.deleteFinishedRecords({id}));
}
BENCHMARK(BM_RecordChange)->Arg(10'000)->Arg(100'000)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runQuickBenchmarks(argc, argv, [] { scene.reset(); });
}
