#include "session/media/VideoSinkModule.h"

#include "core/ConsoleLog.h"
#include "session/Loggers.h"

#include <QString>
#include <dlfcn.h>

VideoSinkModule* videoSinkModule() {
    // Found by name through the search path of the object that asks: the program's library folder,
    // where the module is installed beside the application library.
    static VideoSinkModule* const module = []() -> VideoSinkModule* {
        void* library = dlopen(videoSinkModuleFile, RTLD_NOW | RTLD_LOCAL);
        void* entry = library ? dlsym(library, videoSinkModuleEntry) : nullptr;
        if (!entry) {
            qCWarning(logWebcamSession).noquote()
                << withError(QStringLiteral("The video module cannot be loaded; no picture is shown"),
                             QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
        return reinterpret_cast<VideoSinkModule* (*)()>(entry)();
    }();
    return module;
}
