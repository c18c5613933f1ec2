#pragma once

#include "core/QmlSingleton.h"
#include "core/async/Completion.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>
#include <memory>

// The Records page's dialogs and messages (the QML singleton RecordDialogs): the actions ask, the page
// shows the dialog of that kind and answers with the request's number. Kinds and answers:
// "saveFile" {name} → a file URL or nothing; "folder" {} → a folder URL or nothing; "overwrite" {title,
// names} → true, false or nothing; "confirm" {title, message} → true or anything else.
class RecordDialogs : public QObject, public QmlSingleton<RecordDialogs> {
    Q_OBJECT
    QML_NAMED_ELEMENT(RecordDialogs)
    QML_SINGLETON

public:
    // No default constructor: QML would make dialogs of its own with it instead of asking create().
    explicit RecordDialogs(QObject* parent);

    // Waits for the page's answer to a dialog of that kind.
    QCoro::Task<QVariant> ask(QString kind, QVariantMap arguments);
    Q_INVOKABLE void answer(int request, const QVariant& value);
    // The "Open" action of a success message; tells the user when no program opens the folder.
    Q_INVOKABLE void openFolder(const QString& path);

Q_SIGNALS:
    void asked(int request, const QString& kind, const QVariantMap& arguments);
    // A snackbar: openFolder is empty unless the message offers to open that folder.
    void messageShown(bool error, const QString& text, const QString& openFolder);

private:
    struct Pending {
        Completion done;
        QVariant value;
    };
    QHash<int, std::shared_ptr<Pending>> pending_;
    int lastRequest_ = 0;
};
