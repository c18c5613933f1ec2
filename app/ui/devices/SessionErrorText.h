#pragma once

#include <QString>
#include <optional>

// The message the user reads for a session or connection code, in the shown language; `name` is the
// device's display name. No code means the session simply ended; an unknown code is shown as the
// failed webcam command with that code.
QString sessionErrorText(const std::optional<QString>& code, const QString& name);
