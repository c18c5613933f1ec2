#pragma once

class QWindow;

// Shows the window, restoring it first when it is minimised, raises it and asks for the focus.
void bringWindowToFront(QWindow& window);
