#include "core/FreedMemory.h"

#include <QThreadPool>
#include <malloc.h>
#include <mutex>

void returnFreedMemoryLater() {
    QThreadPool* workers = QThreadPool::globalInstance();
    if (!workers)
        return;
    workers->start([] {
        // One trim at a time: in a process whose allocator never used glibc's heaps (a sanitizer
        // build) the first trim sets them up, and a second one at once walks them half made.
        static std::mutex trimming;
        const std::lock_guard lock(trimming);
        malloc_trim(0);
    });
}
