#pragma once

#include "support/FreePort.h"
#include "support/ProgramSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QString>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <type_traits>

// Readable test failures for texts and lists of texts, quoted.
void PrintTo(const QString& text, std::ostream* out);

class QWindow;

// Runs the event loop until `done` holds or the limit passes; returns whether it held. The usual limit
// is generous: the suite runs twice as many tests as the machine has cores, where a step may take many
// times as long as alone, and a condition that holds ends the wait at once.
bool waitUntil(const std::function<bool()>& done, int limitMs = 30000);

// The handlers of a test's server that run now. A test ends once none runs: a handler still suspended
// when the test program exits holds its request and shows as a leak.
class RunningHandlers {
public:
    // Held by a handler from its start to its end; it keeps the count alive should the handler outlive
    // the count's owner.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<int> count);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<int> count_;
    };

    Scope enter() const { return Scope(count_); }
    int count() const { return *count_; }
    // Runs the event loop until no handler runs (within waitUntil's limit); returns whether none does.
    bool waitUntilNoneRuns() const;

private:
    std::shared_ptr<int> count_ = std::make_shared<int>(0);
};

// The lower-case hexadecimal SHA-256 of the file's bytes; empty when it cannot be read.
QString fileSha256(const QString& path);

// `size` bytes of noise, the same for the same size and seed.
QByteArray randomBytes(qsizetype size, quint32 seed = 7);

// A test program lies outside the installation's layout: it reads the languages that are not built in
// from the source tree, unless VISTARO_LANGUAGE_DIR already names a folder.
void useSourceLanguageFolder();

// Moves the whole test process into a network namespace of its own with only a loopback device, so
// that the multicast, mDNS and scan traffic of a test never leaves it. Needs root; false without.
bool enterPrivateNetwork();

// Checks that need a real X server run in two steps: the outer test starts a private Xvfb and runs
// this test program again on it with the xcb platform, filtered to the inner tests, which run only
// where `onXvfbChild` holds.
struct XvfbRun {
    int exitCode = -1;
    QByteArray output; // standard output and error, merged
};
// The inner run's result, or nothing when Xvfb is not installed (the caller skips).
std::optional<XvfbRun> rerunOnXvfb(const QString& gtestFilter,
                                   const QString& screenSize = QStringLiteral("1280x1024x24"));
// Whether this program is the inner run on the private server.
bool onXvfbChild();
// Whether this program is the inner run at all (also when the xcb platform failed to start).
bool isXvfbChild();
// On the X server: the window's _GTK_THEME_VARIANT (its frame's "light" or "dark") as another client
// of the server reads it; empty when unset.
QByteArray windowThemeVariant(const QWindow& window);

// Runs a task to its end in a nested event loop and returns its result, or rethrows its error.
// (QCoro::waitFor never returns when the task ends with an exception.)
template <typename T> T awaitTask(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> running, std::exception_ptr& failure) -> QCoro::Task<void> {
            try {
                co_await std::move(running);
            } catch (...) {
                failure = std::current_exception();
            }
        }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> running, std::exception_ptr& failure,
                          std::optional<T>& value) -> QCoro::Task<void> {
            try {
                value.emplace(co_await std::move(running));
            } catch (...) {
                failure = std::current_exception();
            }
        }(std::move(task), error, result));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}
