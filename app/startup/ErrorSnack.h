#pragma once

#include <QString>

class QQuickView;

// Shows an error in the shared kit's snack bar at the bottom of the view's window, as the screens
// do. Returns false (and logs on "Init") when the view has no root item to show it over.
bool showErrorSnackBar(QQuickView& view, const QString& text);
