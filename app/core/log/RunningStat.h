#pragma once

#include <QString>
#include <QtGlobal>

// Count, total and maximum of a series of durations in microseconds.
struct RunningStat {
    qint64 count = 0;
    qint64 total = 0; // microseconds
    qint64 max = 0;   // microseconds

    void add(qint64 durationUs);
    // "{count=3,totalUs=900,avgUs=300,maxUs=500}"; the average is rounded toward zero, 0 when empty.
    QString toString() const;
};

// The durations of building and of rasterising the window's frames, for the whole process (filled
// only while capture profiling is on; see registerFrameTimings). Used on the UI thread only.
RunningStat& uiBuildStats();
RunningStat& uiRasterStats();
