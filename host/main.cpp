#include "AppEntry.h"

#include <QGuiApplication>
#include <QQuickView>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickView window;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    runApp(AppHost{arguments, &window, window.engine(), nullptr});
    return 0;
}
