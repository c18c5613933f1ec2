#pragma once

#include <algorithm>
#include <vector>

// The value below which the share `q` (0..1) of the values lies, taken from the sorted values; -1 for
// no values.
inline double percentile(std::vector<double> values, double q) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[size_t(q * double(values.size() - 1))];
}
