import QtQuick
import QtQuick.Controls

// The symbol of a tab by its name, drawn from a text glyph, so no icon font is needed.
Label {
    property string name

    readonly property var glyphs: ({
        videocam: "\u25C9",
        photo_library: "\u25A6",
        devices: "\u25AD",
        settings: "\u2699",
        info: "\u2139"
    })

    text: glyphs[name] || ""
    font.pixelSize: 20
    horizontalAlignment: Text.AlignHCenter
}
