import QtQuick
import Vistaro.Models

// The live screen of a paired computer's webcam, over the singleton RemoteLive (opened for its host
// before the page is shown). It asks its owner to close it with the code the Webcam tab then shows.
LiveViewFrame {
    id: page

    model: RemoteLive

    Component.onDestruction: RemoteLive.dispose()
}
