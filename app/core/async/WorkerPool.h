#pragma once

#include <QString>
#include <QThreadPool>

// A named pool of worker threads of its own, for work that must neither wait behind nor hold up the
// global pool's (long writes, copies and hashes of capture files).
class WorkerPool : public QThreadPool {
public:
    WorkerPool(const QString& name, int maxThreads) {
        setObjectName(name);
        setMaxThreadCount(maxThreads);
    }

    // Makes all the pool's threads now and keeps them from then on. A thread made later, while another
    // thread of the process loads libraries, waits for the dynamic loader's lock, and so does the
    // caller that started the work.
    void makeAndKeepAllThreads();
};
