/*
 * Turns a page dialog into an awaitable call: ask parks a Pending under a fresh number, announces
 * it and suspends, until answer with that number stores the value and completes it.
 */
#include "ui/records/RecordDialogs.h"

#include "i18n/Translations.h"
#include "ui/records/DesktopFiles.h"

#include <QFileInfo>

RecordDialogs::RecordDialogs(QObject* parent)
    : QObject(parent) {}

QCoro::Task<QVariant> RecordDialogs::ask(QString kind, QVariantMap arguments) {
    const int request = ++lastRequest_;
    const auto pending = std::make_shared<Pending>();
    // Entered before the signal, so an answer given from inside the emit already finds it.
    pending_.insert(request, pending);
    Q_EMIT asked(request, kind, arguments);
    QCoro::Task<void> waiting = pending->done.wait();
    co_await waiting;
    co_return pending->value;
}

void RecordDialogs::answer(int request, const QVariant& value) {
    // Taking the entry out makes a second answer to the same number do nothing.
    const std::shared_ptr<Pending> pending = pending_.take(request);
    if (!pending)
        return;
    pending->value = value;
    pending->done.complete();
}

void RecordDialogs::openFolder(const QString& path) {
    if (!openWithDefaultProgram(path))
        Q_EMIT messageShown(true, text(TextKey::errorNoProgramOpens, QFileInfo(path).fileName()), QString());
}
