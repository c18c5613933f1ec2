#pragma once

#include <QString>

// Whether capture profiling is on: the environment variable WEBCAM_CAPTURE_PROFILE equals "1"
// exactly. Read at the first call and fixed for the life of the process.
bool captureProfilingEnabled();

// The process figures that a profiling trace line ends with: "processRssBytes=… processPeakRssBytes=…
// uiBuild={…} uiRaster={…}"; empty when profiling is off. A memory figure that cannot be read is 0.
QString processMemoryLine();
