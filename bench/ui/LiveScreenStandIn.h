#pragma once

// The live screen's frame in a real window, over a stand-in model that shows the live picture with
// the capture controls and nothing else; shared by the live-screen benchmarks.
#include "../session/EventLoopWait.h"
#include "QuickBenchmarks.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QVideoSink>

class LiveScreenStandIn {
public:
    // Loads and shows the screen; the reason when it could not, else an empty text.
    QString open() {
        QFile file(folder_.filePath(QStringLiteral("LiveScreen.qml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(kScreen) < 0)
            return QStringLiteral("the live screen could not be written");
        // Written text may still sit in the file's buffer; closing puts it on disk before the QML
        // engine reads it by name.
        file.close();
        view_.setResizeMode(QQuickView::SizeViewToRootObject);
        view_.setSource(QUrl::fromLocalFile(file.fileName()));
        // A local file is loaded within setSource, so the status can be checked at once.
        if (view_.status() != QQuickView::Ready)
            return QStringLiteral("the live screen did not load");
        view_.show();
        QObject* model = view_.rootObject()->property("model").value<QObject*>();
        // The model's sink is null until attachVideoSink is called on it, so the event loop runs
        // here for up to 10 s; a timeout shows as the null sink below.
        runUntil([&] { return model->property("sink").value<QObject*>() != nullptr; }, 10000);
        sink_ = qobject_cast<QVideoSink*>(model->property("sink").value<QObject*>());
        if (!sink_)
            return QStringLiteral("the live screen has no video sink");
        return {};
    }

    QQuickView& view() { return view_; }
    QVideoSink* sink() const { return sink_; }
    QString folder() const { return folder_.path(); }

    // "idle" or "recording", as the controls show it.
    void showRecordingState(const QString& state) {
        // The model's controls are bound to this root property, so setting it rebuilds them. There
        // is no root object before open() has loaded the scene.
        view_.rootObject()->setProperty("recordingState", state);
    }

private:
    static constexpr const char* kScreen = R"(
import QtQuick
import Vistaro.LivePages

LiveViewFrame {
    width: 1280
    height: 900
    property string recordingState: "idle"
    model: QtObject {
        property string title: "Bench"
        property bool fullscreen: false
        property bool overlaysVisible: true
        property bool ended: false
        property bool hasSession: true
        property bool stripShown: false
        property int stripSelectedIndex: 0
        property string positionText: ""
        property var preview: ({ kind: "live", mirrored: true })
        property var controls: ({ panel: "capture", recordShown: true, photoShown: true,
                                  recordingState: recordingState, recordStartEnabled: true,
                                  recordStopEnabled: true })
        property string playerSource: ""
        property string playerRecordId: ""
        property string playerFailedRecordId: ""
        property string confirmTitle: ""
        property string confirmMessage: ""
        property var cameraChoices: []
        property var strip: null
        property QtObject sink: null
        signal pageClosed(string code, string message)
        signal errorShown(string message)
        signal infoShown(string message)
        signal windowFullscreenRequested(bool on)
        function attachVideoSink(videoSink) { sink = videoSink; }
        function followWindowFullscreen(entered) {}
        function openRecordPlayer() {}
    }
}
)";

    // Destroyed after the view, being declared before it, so the scene's file outlives the window
    // that loaded it.
    QTemporaryDir folder_;
    QQuickView view_;
    // Not owned: it comes from the loaded scene and must not be used once the view is gone.
    QVideoSink* sink_ = nullptr;
};
