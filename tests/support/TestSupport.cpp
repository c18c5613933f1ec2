#include "TestSupport.h"

#include <QDir>
#include <QThread>

bool waitUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QString sourcePath(const QString& relative) {
    return QDir(qEnvironmentVariable("VISTARO_SOURCE_DIR", QStringLiteral(VISTARO_SOURCE_DIR))).filePath(relative);
}
