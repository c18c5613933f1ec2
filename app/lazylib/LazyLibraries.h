#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Shared libraries that the program loads at the first call into them instead of at its start: a
// start then neither maps them nor binds their symbols. The program calls them through the stubs that
// lazy-stubs.py writes for every function they export; the first call of any stub loads them all.
class LazyLibraries {
public:
    template <std::size_t SonameCount>
    LazyLibraries(const char* label, const char* const (&sonames)[SonameCount], void** slots)
        : label_(label)
        , sonames_(sonames)
        , sonameCount_(SonameCount)
        , slots_(slots) {}

    // The address of function `name`, stored in slot `index` for the stub's next calls. Loads the
    // libraries on the first call, from any thread; a program that cannot load them ends, as it would
    // have ended at its start had it linked them.
    void* resolve(std::uint32_t index, const char* name) const;

private:
    const char* label_;
    const char* const* sonames_;
    std::size_t sonameCount_;
    void** slots_;
    mutable std::mutex loading_;
    mutable std::vector<void*> handles_;
};
