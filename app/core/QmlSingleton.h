#pragma once

#include <QJSEngine>
#include <QPointer>
#include <type_traits>

class QQmlEngine;

// The base of a C++ object that QML reads as a singleton (QML_SINGLETON) while its owner, the state
// container, keeps it: the owner hands it over with registerForQml, and every engine that first reads
// the singleton afterwards gets that object, never one of its own and never to delete.
template <typename T> class QmlSingleton {
public:
    // Makes this object the singleton for the engines that read it from now on.
    void registerForQml() { handedOver() = static_cast<T*>(this); }

    // The object handed over, for callers outside QML that act as the user would; nothing before.
    static T* registered() { return handedOver(); }

    // The engine's factory of the singleton; nothing when no object was handed over.
    static T* create(QQmlEngine*, QJSEngine*) {
        // With a default constructor QML makes an object of its own instead of asking here, and the
        // screens then listen to an object that nobody else talks to.
        static_assert(!std::is_default_constructible_v<T>,
                      "a QML singleton handed over must have no default constructor");
        T* object = handedOver();
        if (object)
            QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

private:
    static QPointer<T>& handedOver() {
        static QPointer<T> object;
        return object;
    }
};
