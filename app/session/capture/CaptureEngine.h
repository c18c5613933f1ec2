#pragma once

#include "session/capture/RecordingBranch.h"
#include "session/media/CameraTrack.h"

#include <QCborMap>
#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <map>
#include <memory>

// The native capture engine: it attaches to live camera tracks and answers the "webcamCapture…"
// calls with photos (JPEG), recordings (MP4, H.264) and their posters, frame counts and preview
// profiles. Failures are thrown as PlatformException with a code and a message.
class CaptureEngine : public QObject {
    Q_OBJECT
public:
    explicit CaptureEngine(QObject* parent = nullptr);
    ~CaptureEngine() override;

    // Answers one call; a method that is not a capture call throws PlatformException
    // ("notImplemented").
    QCoro::Task<QCborValue> call(QString method, QCborValue arguments);

    // True for the method names this engine answers.
    static bool handles(const QString& method);
    // How many camera tracks it is attached to now.
    int attachmentCount() const { return int(attachments_.size()); }

private:
    struct Attachment {
        std::shared_ptr<CameraTrack> track;
        std::unique_ptr<RecordingBranch> recording;
        QString recordingId;
    };

    Attachment& attachment(const QCborMap& arguments);
    std::shared_ptr<CameraTrack> trackOf(const QCborMap& arguments);

    QCborValue attach(const QCborMap& arguments);
    QCborValue ready(const QCborMap& arguments);
    QCborValue profile(const QCborMap& arguments);
    QCborValue setPreviewProfile(const QCborMap& arguments, bool direct);
    QCoro::Task<QCborValue> photo(QCborMap arguments);
    QCoro::Task<QCborValue> startRecording(QCborMap arguments);
    QCoro::Task<QCborValue> stopRecording(QCborMap arguments);
    QCoro::Task<QCborValue> detach(QCborMap arguments);

    std::map<QString, Attachment> attachments_;
    QThreadPool workers_;
};
