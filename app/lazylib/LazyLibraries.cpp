/*
 * Opens the whole set of libraries under one lock the first time a symbol is asked for, then takes
 * the address from the first library that has it. A missing library or symbol ends the program, so
 * a caller never gets null.
 */
#include "lazylib/LazyLibraries.h"

#include <QLoggingCategory>
#include <cstdlib>
#include <dlfcn.h>

namespace {

Q_LOGGING_CATEGORY(logLibraries, "Libraries", QtDebugMsg)

} // namespace

void* LazyLibraries::resolve(std::uint32_t index, const char* name) const {
    void* address = nullptr;
    {
        const std::lock_guard lock(loading_);
        // The handles are kept and never closed, so the addresses given out stay valid.
        if (handles_.empty()) {
            for (std::size_t i = 0; i < sonameCount_; ++i) {
                // Global, as if linked: the plugins they load find their symbols in them.
                void* handle = dlopen(sonames_[i], RTLD_NOW | RTLD_GLOBAL);
                if (!handle) {
                    qCCritical(logLibraries).noquote()
                        << label_ << "cannot be loaded, and the program ends:" << dlerror();
                    std::abort();
                }
                handles_.push_back(handle);
            }
        }
        for (void* handle : handles_)
            if ((address = dlsym(handle, name)))
                break;
    }
    if (!address) {
        qCCritical(logLibraries).noquote() << label_ << "has no function" << name << "and the program ends";
        std::abort();
    }
    // This runs outside the lock: threads resolving the same function at once store the same
    // address.
    __atomic_store_n(&slots_[index], address, __ATOMIC_RELEASE);
    return address;
}
