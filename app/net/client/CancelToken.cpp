#include "net/client/CancelToken.h"

void CancelToken::cancel() {
    if (cancelled_)
        return;
    cancelled_ = true;
    Q_EMIT cancelled();
}
