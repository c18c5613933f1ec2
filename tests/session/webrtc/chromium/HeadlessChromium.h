#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Headless Chromium opening one page, with a profile of its own, in a process group of its own that
// is ended with all its helpers on every way out. Its candidates are plain addresses (no mDNS names).
class HeadlessChromium {
public:
    explicit HeadlessChromium(const QString& url);
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    bool started();
    bool running() const { return process_.state() == QProcess::Running; }
    // The last lines the browser wrote, for a failure message.
    QString logTail() const;

private:
    QTemporaryDir profile_;
    QProcess process_;
};
