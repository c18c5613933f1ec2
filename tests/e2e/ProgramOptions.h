#pragma once

#include "e2e/controller/ProgramInstance.h"

#include <functional>
#include <optional>

class PreferencesStore;

namespace e2e {

inline constexpr int answerLimitMs = int(ProgramInstance::answerLimit.count());

// A program of the pairing and settings tests: no synthetic cameras, its name, and a pairing the test
// may ask for again at once. `prepare` adds to the preferences stored before the first start;
// `program` is the program file started, the build tree's unless an installed one is given.
inline ProgramInstance::Options programOptions(const QString& name,
                                               std::optional<int> pairingLimitMs = std::nullopt,
                                               std::function<void(PreferencesStore&)> prepare = {},
                                               const QString& program = QStringLiteral(LUMIVIEW_PATH)) {
    ProgramInstance::Options options;
    options.program = program;
    options.syntheticCameras = std::nullopt;
    options.alias = name;
    options.prepare = std::move(prepare);
    if (pairingLimitMs)
        options.environment.insert(QStringLiteral("VISTARO_TEST_PAIRING_LIMIT_MS"),
                                   QString::number(*pairingLimitMs));
    // All instances share 127.0.0.1, and the test asks again right after a refusal: the per-address
    // cooldown that follows a refusal is shortened to nothing.
    options.environment.insert(QStringLiteral("VISTARO_TEST_PAIRING_COOLDOWN_MS"), QStringLiteral("1"));
    return options;
}

} // namespace e2e
