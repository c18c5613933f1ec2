#pragma once

#include <QEvent>

// A private message posted to the host window: its number is the event type, with one parameter.
// Any component of the process may post one, e.g. to destroy the window after the system asked the
// program to end.
class WindowMessage : public QEvent {
public:
    // Destroys the window when its parameter is closeWindowParameter; any other parameter does nothing.
    static constexpr QEvent::Type closeWindowMessage = QEvent::Type(0x8582);
    static constexpr quintptr closeWindowParameter = 0x800;

    WindowMessage(QEvent::Type type, quintptr parameter)
        : QEvent(type)
        , parameter(parameter) {}

    const quintptr parameter;
};
