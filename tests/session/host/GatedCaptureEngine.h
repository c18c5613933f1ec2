#pragma once

#include "core/async/Completion.h"
#include "session/capture/CaptureEngine.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

// A capture engine in front of a real one that a test can hold or fail call by call: a held call
// waits until the test lets its calls through, a failing one fails as the engine's own failures do;
// everything else reaches the engine at once. A call still held when the gate goes fails as a call
// to an engine that is gone.
class GatedCaptureEngine : public CaptureEngine {
public:
    enum class Call {
        attach,
        isReady,
        profile,
        setPreviewProfile,
        photo,
        startRecording,
        stopRecording,
        release
    };

    explicit GatedCaptureEngine(CaptureEngine& engine);
    ~GatedCaptureEngine() override;

    // The next calls wait until releaseCalls().
    void holdCalls(Call call);
    void releaseCalls(Call call);
    // The next calls fail.
    void fail(Call call) { failing_.insert(call); }
    void succeed(Call call) { failing_.remove(call); }

    // How many calls arrived, and how many are waiting.
    int calls(Call call) const { return calls_.value(call); }
    int waiting(Call call) const { return waiting_.value(call); }
    // Told of every call as it arrives.
    std::function<void(Call)> onCall;

    static QString name(Call call);

    QCoro::Task<QString> attach(QString trackId) override;
    QCoro::Task<bool> isReady(QString handle) override;
    QCoro::Task<CaptureProfile> profile(QString handle) override;
    QCoro::Task<void> setPreviewProfile(QString trackId, PreviewProfile profile) override;
    QCoro::Task<CaptureResult> photo(QString handle, PhotoRequest request) override;
    QCoro::Task<RecordingProfile> startRecording(QString handle, RecordingRequest request) override;
    QCoro::Task<CaptureResult> stopRecording(QString handle, PosterRequest poster) override;
    QCoro::Task<void> release(QString handle) override;

private:
    // Counts the call, waits while it is held and fails it when asked to.
    QCoro::Task<void> pass(Call call);

    CaptureEngine& engine_;
    QHash<Call, Completion> held_;
    QSet<Call> failing_;
    QHash<Call, int> calls_;
    QHash<Call, int> waiting_;
};
