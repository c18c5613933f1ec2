#pragma once

#include <QVariant>
#include <optional>

// The value as a number when it holds one (an integer or a floating-point number of any width), else
// nothing: text that reads as a number is not one.
std::optional<double> variantNumber(const QVariant& value);
