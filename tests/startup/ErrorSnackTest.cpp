/*
 * Calls showErrorSnackBar() on a view with a loaded root item and on an empty one, then looks for
 * the snack host among the children of the view's content item. Host and bar are reached by object
 * name and property name, so a renamed one shows up only when the tests run.
 */
#include "startup/ErrorSnack.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The snack host the kit puts over the window's content, or null.
QQuickItem* snackHostOf(QQuickView& view) {
    for (QQuickItem* child : view.contentItem()->childItems())
        if (child->objectName() == u"snackHost")
            return child;
    return nullptr;
}

} // namespace

TEST(ErrorSnack, ShowsTheTextInTheKitsSnackBarOverTheView) {
    // The style has to be chosen before the first QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir dir;
    QFile root(dir.filePath(QStringLiteral("Root.qml")));
    ASSERT_TRUE(root.open(QIODevice::WriteOnly));
    root.write("import QtQuick\nimport QtQuick.Controls\nPane { width: 480; height: 320 }\n");
    // Closing writes out the buffered text before the view reads the file.
    root.close();
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(root.fileName()));
    // The message is evaluated only on failure, so first() is not called on an empty list.
    ASSERT_TRUE(view.errors().isEmpty()) << view.errors().first().toString().toStdString();
    view.show();

    EXPECT_TRUE(showErrorSnackBar(view, QStringLiteral("Could not start the server")));
    QQuickItem* host = snackHostOf(view);
    ASSERT_NE(host, nullptr);
    // A missing property, or one that holds no object, gives null here and fails the next check.
    const auto* bar = host->property("current").value<QObject*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("text").toString(), QStringLiteral("Could not start the server"));
    EXPECT_EQ(bar->property("icon").toString(), QStringLiteral("error"));
    EXPECT_TRUE(bar->property("showCloseIcon").toBool());
}

// No source is set, so the view has no root item.
TEST(ErrorSnack, AViewWithoutContentShowsNothing) {
    QQuickView view;
    EXPECT_FALSE(showErrorSnackBar(view, QStringLiteral("Could not start the server")));
    EXPECT_EQ(snackHostOf(view), nullptr);
}
