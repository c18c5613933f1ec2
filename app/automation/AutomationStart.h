#pragma once

class Container;
class QQuickWindow;

// Starts the automation channel when the environment names its socket (VISTARO_AUTOMATION_SOCKET;
// otherwise there is none), once the state container exists and the screens' models are in QML.
void startAutomationChannel(Container& container, QQuickWindow& window);
