import QtQuick
import QtQuick.Controls.Material
import Vistaro.I18n

// One icon of the program's icon set, Material Icons (the font of Debian's
// fonts-material-design-icons-iconfont, which draws each icon's name as one glyph), `size` pixels
// square in `color`, dimmed inside a disabled control. An icon that points along the reading direction
// (a back arrow, a chevron, a list) is drawn mirrored in a right-to-left language. Screen readers pass
// over it: the control it stands in carries the name.
Text {
    id: icon

    property string name
    property real size: 24
    readonly property bool mirrored: I18n.rightToLeft && Kit.isDirectionalIcon(name)

    text: name
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.family: Kit.iconFontFamily
    font.pixelSize: size
    color: Material.foreground
    opacity: enabled ? 1 : 0.38
    Accessible.ignored: true
    transform: Scale {
        origin.x: icon.width / 2
        xScale: icon.mirrored ? -1 : 1
    }
}
