import QtQuick
import "Reorder.js" as Reorder

// A vertical list the user reorders by dragging its rows. It keeps its own copy of `items`, taken
// when a different list is given (changes made in place are not seen; a list property of a C++ object
// reads as one such object whatever it holds, so give a copy of it). On a drop it moves the row
// in its copy at once and emits reordered(oldIndex, newIndex), newIndex counted as if the row had
// already been taken out.
//   itemDelegate:  a Component with the properties `item` and `index`
//   dragDecorator: a Component drawn behind the row being dragged (optional)
//   header:        a Component above the rows (optional)
//   handleWidth:   rows are dragged only by a strip this wide at their end side; 0 drags them anywhere
Item {
    id: list

    property var items: []
    property Component itemDelegate
    property Component dragDecorator
    property Component header
    property real padding: 0
    property real handleWidth: 0

    signal reordered(int oldIndex, int newIndex)

    // The rows as shown.
    property var shownItems: []
    property var itemsSource: null

    function adoptItems() {
        if (items === itemsSource)
            return;
        itemsSource = items;
        shownItems = items ? Array.from(items) : [];
    }

    // Moves the row at `oldIndex` into the gap `gapIndex` of the shown rows.
    function drop(oldIndex, gapIndex) {
        const newIndex = Reorder.droppedIndex(oldIndex, gapIndex);
        if (newIndex === oldIndex)
            return;
        shownItems = Reorder.moved(shownItems, oldIndex, newIndex);
        reordered(oldIndex, newIndex);
    }

    function rowCentres() {
        const centres = [];
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i);
            centres.push(row.y + row.height / 2);
        }
        return centres;
    }

    onItemsChanged: adoptItems()
    Component.onCompleted: adoptItems()

    implicitHeight: column.implicitHeight + 2 * padding
    implicitWidth: column.implicitWidth + 2 * padding

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: list.padding

        Loader {
            width: parent.width
            sourceComponent: list.header
            active: list.header !== null
        }

        Item {
            width: parent.width
            height: rowColumn.implicitHeight

            Column {
                id: rowColumn
                width: parent.width

                Repeater {
                    id: rows
                    model: list.shownItems

                    Item {
                        id: row

                        required property var modelData
                        required property int index

                        // The linter of Qt 6.4 does not resolve, in these bindings of the delegate, the
                        // ids around it; the engine does, and the kit's tests drive the list.
                        width: rowColumn.width // qmllint disable unqualified
                        height: content.item ? (content.item as Item).height : 0
                        z: dragger.active ? 1 : 0

                        Item {
                            id: lifted
                            width: row.width
                            height: row.height
                            y: dragger.active ? dragger.offset : 0

                            Loader {
                                anchors.fill: parent
                                active: dragger.active && list.dragDecorator !== null // qmllint disable unqualified
                                sourceComponent: list.dragDecorator // qmllint disable unqualified
                            }

                            Loader {
                                id: content
                                width: parent.width
                                sourceComponent: list.itemDelegate // qmllint disable unqualified
                                onLoaded: {
                                    item.item = Qt.binding(() => row.modelData);
                                    item.index = Qt.binding(() => row.index);
                                }
                            }
                        }

                        // Over the row's content, so a press in it starts the drag; the row's own
                        // buttons outside it keep their presses.
                        Item {
                            id: handle
                            anchors.right: parent.right
                            width: list.handleWidth > 0 ? list.handleWidth : row.width // qmllint disable unqualified
                            height: row.height

                            HoverHandler {
                                cursorShape: list.handleWidth > 0 ? Qt.OpenHandCursor : Qt.ArrowCursor // qmllint disable unqualified
                            }

                            DragHandler {
                                id: dragger
                                target: null
                                xAxis.enabled: false
                                cursorShape: Qt.ClosedHandCursor

                                // How far the row has been dragged, kept for the drop.
                                property real offset: 0

                                onTranslationChanged: if (active) offset = translation.y
                                onActiveChanged: {
                                    if (active) {
                                        offset = 0;
                                    } else {
                                        const centre = row.y + offset + row.height / 2;
                                        list.drop(row.index, Reorder.gapAt(list.rowCentres(), row.index, centre));
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
