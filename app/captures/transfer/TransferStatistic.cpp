/*
 * Folds each value into running figures without storing it; add never lowers max.
 */
#include "captures/transfer/TransferStatistic.h"

#include <algorithm>

void TransferStatistic::add(qint64 value) {
    ++count;
    total += value;
    max = std::max(max, value);
}

QString TransferStatistic::text() const {
    return QStringLiteral("{count=%1,total=%2,max=%3}").arg(count).arg(total).arg(max);
}
