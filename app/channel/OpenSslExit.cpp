/*
 * Initialises OpenSSL without registering its exit handler; a failure is logged and otherwise
 * ignored.
 */
#include "channel/OpenSslExit.h"

#include "channel/Loggers.h"

#include <openssl/crypto.h>

void leaveOpenSslStateAtExit() {
    if (!OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr))
        qCWarning(logHost) << "OpenSSL could not be initialised";
}
