import QtQuick
import QtQuick.Controls
import Vistaro.I18n

// The back button of a page's top bar: an arrow pointing against the reading direction, with the
// common back text as its tooltip and name.
ToolButton {
    contentItem: Icon {
        name: "arrow_back"
    }
    ToolTip.visible: hovered
    ToolTip.text: I18n.tr.text("common.back")
    Accessible.name: ToolTip.text
}
