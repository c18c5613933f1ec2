import QtQuick
import QtMultimedia

// The player of the viewed video record: it loads the screen's playerSource and tells the screen
// whether it could.
Item {
    id: holder

    required property var model
    readonly property alias player: media
    readonly property string recordId: model.preview.recordId || ""

    MediaPlayer {
        id: media
        source: "file://" + holder.model.playerSource
        onMediaStatusChanged: {
            if (mediaStatus === MediaPlayer.LoadedMedia)
                holder.model.playerLoaded(holder.recordId, true);
            else if (mediaStatus === MediaPlayer.InvalidMedia)
                holder.model.playerLoaded(holder.recordId, false);
        }
        onErrorOccurred: holder.model.playerLoaded(holder.recordId, false)
    }
}
