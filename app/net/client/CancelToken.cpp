/*
 * Sets flag and reason before the signal, so listeners see both.
 */
#include "net/client/CancelToken.h"

void CancelToken::cancelWith(const QString& reason) {
    if (cancelled_)
        return;
    cancelled_ = true;
    reason_ = reason;
    Q_EMIT cancelled();
}
