#include "FuzzInput.h"
#include "core/wire/ApiError.h"
#include "core/wire/StableErrorCodes.h"

// A host's error reply as the controller reads it: the first two bytes give the status, the rest is
// the body. What it maps to is always a stable code, with the reply's status only when it named one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int status = (data[0] << 8) | data[1];
    const ApiError error = apiErrorFromPeerReply(status, decodeJson(rawInput(data + 2, size - 2)));
    requireThat(isStableErrorCode(error.code()), "a stable code");
    requireThat(error.status() == status || (error.status() == 409 && error.code() == "session-not-ready"),
                "the reply's status, or 409 session-not-ready");
    return 0;
}
