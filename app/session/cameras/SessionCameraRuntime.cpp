/*
 * Reads a clock that system time changes cannot move, in milliseconds.
 */
#include "session/cameras/SessionCameraRuntime.h"

#include <chrono>

qint64 SessionCameraRuntime::monotonicMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
