/*
 * Makes pair ids with libuuid, a new one on each call.
 */
#include "net/pairing/PairId.h"

#include <uuid/uuid.h>

QString newPairId() {
    uuid_t uuid;
    uuid_generate_time(uuid);
    // 36 characters of dashed UUID text plus the terminating null.
    char text[37];
    uuid_unparse_lower(uuid, text);
    return QString::fromLatin1(text).remove(QLatin1Char('-'));
}
