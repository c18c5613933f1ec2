#pragma once

#include <QString>
#include <optional>

// The device chosen on the chips, remembered for the life of the process (not stored between runs), so
// that a new page comes back to the same group even when that group moved.
struct RecordGroupChoice {
    int index = -1; // -1: "All"
    std::optional<QString> deviceId;
};
