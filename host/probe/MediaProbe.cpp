#include "host/probe/MediaProbe.h"

#include "host/probe/MediaFileChecks.h"

#include <QPointer>
#include <memory>

MediaProbe::MediaProbe(int workers, QObject* parent)
    : QObject(parent) {
    pool_.setMaxThreadCount(std::max(1, workers));
}

MediaProbe::~MediaProbe() {
    pool_.clear();
    pool_.waitForDone();
}

void MediaProbe::prepareVideoProbe() {
    // Later videos find the decoders loading or loaded. Asking again would start another thread while
    // the first loads libraries, and making a thread then waits for the dynamic loader's lock.
    if (preparing_)
        return;
    preparing_ = true;
    pool_.start([] { MediaFileChecks::prepareMp4Probe(); });
}

void MediaProbe::probeRecordMedia(QCborValue arguments, Done done) {
    QPointer<MediaProbe> self(this);
    auto callback = std::make_shared<Done>(std::move(done));
    pool_.start([self, arguments = std::move(arguments), callback]() mutable {
        std::optional<QCborMap> result = MediaFileChecks::probeMediaFile(arguments);
        // Posted to the owner's thread; discarded with the callback when the owner is gone.
        QMetaObject::invokeMethod(
            self.data(), [callback, result = std::move(result)]() mutable { (*callback)(std::move(result)); },
            Qt::QueuedConnection);
    });
}
