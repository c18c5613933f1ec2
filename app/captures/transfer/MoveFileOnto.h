#pragma once

#include <QString>

// Moves the file onto the target path in one step, replacing a file there (rename(2): both must be on
// one volume). Throws std::runtime_error naming the target and the reason.
void moveFileOnto(const QString& from, const QString& to);
