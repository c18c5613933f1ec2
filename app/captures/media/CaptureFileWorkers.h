#pragma once

#include <QThreadPool>

// The worker threads that read, copy and hash capture files for the UI thread: a pool of their own,
// so that a long copy never waits behind (or holds up) the work of the global pool.
QThreadPool& captureFileWorkers();
