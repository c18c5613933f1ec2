#include "net/http/StreamingBuffers.h"

#include "net/Loggers.h"

#include <malloc.h>

namespace {

// Above the 4 MiB block that Qt takes for each 1920×1080 frame shown (it rounds a picture's buffer up
// to a power of two): at the limit itself, such a block was mapped and zero-filled afresh for every
// frame, a page fault for every 4 KiB of the picture.
constexpr int largestStreamingBuffer = 8 << 20;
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
