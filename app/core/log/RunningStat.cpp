/*
 * Keeps three running numbers instead of the durations themselves, so memory stays constant
 * however many are added and the average is worked out when the text is made.
 */
#include "core/log/RunningStat.h"

void RunningStat::add(qint64 durationUs) {
    ++count;
    total += durationUs;
    if (durationUs > max)
        max = durationUs;
}

QString RunningStat::toString() const {
    const qint64 average = count == 0 ? 0 : total / count;
    return QStringLiteral("{count=%1,totalUs=%2,avgUs=%3,maxUs=%4}")
        .arg(count)
        .arg(total)
        .arg(average)
        .arg(max);
}

RunningStat& uiBuildStats() {
    static RunningStat stats;
    return stats;
}

RunningStat& uiRasterStats() {
    static RunningStat stats;
    return stats;
}
