// The start-up anchor: a minimal Qt Quick Controls window in the Material style, of the program's
// window size, with a tool bar, a label and a button. It prints "First frame drawn" once its first
// frame has been swapped, as the program does for bench_host_StartupBench, and then idles until it is
// ended.
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickView>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickView window;
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [firstFrame] {
        QObject::disconnect(*firstFrame);
        std::printf("First frame drawn\n");
        std::fflush(stdout);
    });
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.resize(500, 600);
    window.setSource(QUrl(QStringLiteral("qrc:/anchors/MinimalWindow.qml")));
    if (window.status() != QQuickView::Ready) {
        for (const QQmlError& error : window.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    window.show();
    return application.exec();
}
