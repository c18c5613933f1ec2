#pragma once

#include <QtGlobal>
#include <exception>
#include <thread>
#include <vector>

// Splits [0, size) into `slices` ranges of nearly equal length and runs work(slice, begin, end) for each
// at the same time, the first on the calling thread. Returns once all are done, then rethrows the first
// slice's exception, if any threw.
template <typename Work> void runOnSlices(qsizetype size, int slices, const Work& work) {
    std::vector<std::exception_ptr> errors(static_cast<size_t>(slices));
    auto run = [&](int slice) {
        try {
            work(slice, size * slice / slices, size * (slice + 1) / slices);
        } catch (...) {
            errors[size_t(slice)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        for (int slice = 1; slice < slices; ++slice)
            others.emplace_back(run, slice);
        run(0);
    }
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}
