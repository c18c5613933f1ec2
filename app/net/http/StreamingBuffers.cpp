#include "net/http/StreamingBuffers.h"

#include "net/Loggers.h"

#include <malloc.h>

namespace {

constexpr int largestStreamingBuffer = 4 << 20;
constexpr int keptFreeHeap = 16 << 20;

} // namespace

void keepStreamingBuffersInHeap() {
    static const bool done = [] {
        if (mallopt(M_MMAP_THRESHOLD, largestStreamingBuffer) != 1 ||
            mallopt(M_TRIM_THRESHOLD, keptFreeHeap) != 1)
            qCWarning(logServer) << "Could not set the allocator's thresholds for streamed bodies";
        return true;
    }();
    Q_UNUSED(done);
}
