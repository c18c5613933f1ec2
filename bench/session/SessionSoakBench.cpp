// Many webcam sessions, one after another: what the programs hold once each has ended.
//  - Between two real programs on loopback: A, paired with B, views B's synthetic camera through the
//    session buttons of its automation channel, as its live screen does, until A has decoded a
//    frame, then ends the session with its end button.
//  - The real program as host alone, driven by the wire-format controller of the end-to-end tests:
//    create, first decoded frame, DELETE.
// Every 20 sessions a line gives the threads, descriptors and resident memory of each program. The
// counters are their growth from the 20th session to the last: at most 2 threads, 10 descriptors
// and 20 MiB when nothing of an ended session is kept. B takes 8 session starts a minute from one
// address, so 200 sessions take about half an hour.
#include "EventLoopWait.h"
#include "StampedCameras.h"
#include "e2e/controller/PairedPrograms.h"
#include "e2e/controller/ProcessFootprint.h"
#include "e2e/controller/TestController.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace std::chrono_literals;

// A refused start is tried again after this: B may still be letting the last session go, have taken
// its starts of the minute, or have missed its preflight's two seconds on a busy machine.
constexpr auto kRetryPause = 2s;
constexpr int kRetries = 30;
constexpr int kReportEvery = 20;

// The footprints of the named programs every 20 sessions, and their growth from the first report on.
class FootprintLog {
public:
    explicit FootprintLog(std::map<QString, qint64> programs)
        : programs_(std::move(programs)) {}

    void after(int session) {
        if (session % kReportEvery != 0)
            return;
        QString line = QStringLiteral("after %1 sessions:").arg(session, 3);
        for (const auto& [name, pid] : programs_) {
            const ProcessFootprint now = ProcessFootprint::of(pid);
            last_[name] = now;
            first_.try_emplace(name, now);
            line += QStringLiteral("  %1 %2").arg(name, now.text());
        }
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }

    void report(benchmark::State& state) const {
        for (const auto& [name, first] : first_) {
            const ProcessFootprint& last = last_.at(name);
            const std::string prefix = name.toStdString() + "_grown_";
            state.counters[prefix + "threads"] = last.threads - first.threads;
            state.counters[prefix + "fds"] = last.descriptors - first.descriptors;
            state.counters[prefix + "MiB"] =
                double(last.residentBytes - first.residentBytes) / (1024.0 * 1024.0);
        }
    }

private:
    std::map<QString, qint64> programs_;
    std::map<QString, ProcessFootprint> first_;
    std::map<QString, ProcessFootprint> last_;
};

// A views B until its first frame, then ends the session; the error text when that failed.
QCoro::Task<QString> viewOnce(PairedPrograms& programs) {
    QJsonObject started;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        started = co_await programs.viewer->automation(automationCommand(QStringLiteral("startSession"),
                                                                         QStringLiteral("fingerprint"),
                                                                         programs.hostFingerprint),
                                                       30s);
        const QString error = started.value(u"error").toString();
        if (error != u"webcam-busy" && error != u"rate-limited" && error != u"connection-timeout")
            break;
        co_await QCoro::sleepFor(kRetryPause);
    }
    if (!started.value(u"ok").toBool())
        co_return QStringLiteral("start failed: ") + QString::fromUtf8(compactJson(started));
    QDeadlineTimer deadline(20s);
    while (!(co_await programs.viewerSession()).value(u"firstFrame").toBool()) {
        if (deadline.hasExpired())
            co_return QStringLiteral("no first frame within 20 s");
        co_await QCoro::sleepFor(20ms);
    }
    const QJsonObject ended =
        co_await programs.viewer->automation(automationCommand(QStringLiteral("sessionEnd")), 30s);
    if (!ended.value(u"ended").toBool())
        co_return QStringLiteral("end failed: ") + QString::fromUtf8(compactJson(ended));
    co_return QString();
}

QCoro::Task<void> soakBetweenPrograms(benchmark::State& state, int sessions) {
    PairedPrograms programs;
    const QString failure = co_await programs.start(QStringLiteral(LUMIVIEW_PATH), stampedCameras());
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        state.SkipWithError("the programs did not start and pair");
        co_return;
    }
    FootprintLog log({{QStringLiteral("A"), programs.viewer->processId()},
                      {QStringLiteral("B"), programs.host->processId()}});
    for (int session = 1; session <= sessions; ++session) {
        if (const QString failure = co_await viewOnce(programs); !failure.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("session %1: %2").arg(session).arg(failure)));
            break;
        }
        log.after(session);
    }
    log.report(state);
    if (const QString failures = programs.stop(); !failures.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(failures));
}

// One create, first decoded frame and DELETE against the host; the error text when that failed.
QCoro::Task<QString> createAndDelete(TestController& controller) {
    HostReply created;
    std::unique_ptr<ControllerSession> session;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        session = controller.newSession();
        created = co_await session->create();
        if (created.status != 429 && !(created.status == 409 && created.code() == u"webcam-busy"))
            break;
        co_await QCoro::sleepFor(kRetryPause);
    }
    if (created.status != 201)
        co_return QStringLiteral("create answered %1: %2")
            .arg(created.status)
            .arg(QString::fromUtf8(created.body));
    const auto decoding = [&] { return session->peer().framesDecoded() > 0; };
    if (!co_await until(decoding, 20s))
        co_return QStringLiteral("no decoded frame within 20 s");
    const HostReply removed = co_await session->remove();
    if (removed.status != 200)
        co_return QStringLiteral("DELETE answered %1").arg(removed.status);
    const auto ended = [&] { return session->state().value(u"phase").toString() == u"ended"; };
    co_await until(ended, 20s);
    session->peer().close();
    co_return QString();
}

QCoro::Task<void> soakAgainstHost(benchmark::State& state, int sessions) {
    QTemporaryDir home;
    ProgramInstance host(
        ProgramInstance::Options{QStringLiteral(LUMIVIEW_PATH), home.path(), stampedCameras()});
    if (!co_await host.whenReady()) {
        state.SkipWithError("the host did not start");
        co_return;
    }
    TestController controller(QStringLiteral("127.0.0.1"), host.port());
    if (co_await controller.pairWith(host) != 200) {
        state.SkipWithError("pairing failed");
        co_return;
    }
    FootprintLog log({{QStringLiteral("host"), host.processId()}});
    for (int session = 1; session <= sessions; ++session) {
        if (const QString failure = co_await createAndDelete(controller); !failure.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("session %1: %2").arg(session).arg(failure)));
            break;
        }
        log.after(session);
    }
    log.report(state);
    if (const int exitCode = host.stop(); exitCode != 0)
        std::fprintf(stderr, "the host ended with %d:\n%s\n", exitCode, host.output().constData());
}

void BM_SessionSoakBetweenPrograms(benchmark::State& state) {
    for (auto _ : state)
        QCoro::waitFor(soakBetweenPrograms(state, int(state.range(0))));
}

void BM_SessionSoakAgainstHost(benchmark::State& state) {
    for (auto _ : state)
        QCoro::waitFor(soakAgainstHost(state, int(state.range(0))));
}

} // namespace

BENCHMARK(BM_SessionSoakBetweenPrograms)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SessionSoakAgainstHost)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
