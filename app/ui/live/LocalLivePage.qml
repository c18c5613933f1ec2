import QtQuick
import Vistaro.Models

// The live screen of this computer's own webcam, over the singleton LocalLive; `deviceAlias` is this
// computer's shown name. It opens the local session when shown and ends it when it goes.
LiveViewFrame {
    id: page

    property string deviceAlias

    model: LocalLive

    Component.onCompleted: LocalLive.open(deviceAlias)
    Component.onDestruction: LocalLive.dispose()
}
