/*
 * Turns Avahi's numeric error codes into exceptions carrying Avahi's message.
 */
#include "net/mdns/MdnsError.h"

#include <avahi-common/error.h>

MdnsError MdnsError::fromCode(int code) {
    return MdnsError(avahi_strerror(code));
}
