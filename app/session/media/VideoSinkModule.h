#pragma once

#include <QSize>
#include <QtGlobal>
#include <memory>

class QObject;

// The three planes of one I420 picture as the decoder or the camera left them: each plane's first
// byte, its stride, and the rows and bytes per row that hold the picture.
struct I420Planes {
    QSize size;
    const uchar* data[3] = {};
    int stride[3] = {};
    int rows[3] = {};
    int rowBytes[3] = {};
};

// A picture copied for the screen; a sink shows it.
class ScreenPicture {
public:
    virtual ~ScreenPicture() = default;
};

// What showing pictures needs of Qt Multimedia. It lives in a library of its own, loaded by the first
// renderer, so that the program starts without Qt Multimedia and the audio libraries it brings.
class VideoSinkModule {
public:
    virtual ~VideoSinkModule() = default;
    // The planes copied into a frame that a QVideoSink shows. Any thread.
    virtual std::shared_ptr<const ScreenPicture> copyPicture(const I420Planes& planes) = 0;
    // Hands the picture to the sink; an object that is not a QVideoSink is left alone. The sink's thread.
    virtual void show(QObject* sink, const ScreenPicture& picture) = 0;
};

// The module, loaded on the first call; null when it cannot be loaded, which is logged once.
VideoSinkModule* videoSinkModule();

// The name the module is loaded by, and the one function it exports, which gives the module.
inline constexpr char videoSinkModuleFile[] = "libvistaro-video-sink.so";
inline constexpr char videoSinkModuleEntry[] = "vistaroVideoSinkModule";
