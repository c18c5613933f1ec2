import QtQuick
import QtQuick.Controls
import QtTest
import Vistaro.Kit

// The reorderable list moves rows in its own copy at once and reports the move by the drop rule.
Item {
    id: stage
    width: 800
    height: 600

    Component {
        id: row
        Label {
            property var item
            property int index
            objectName: "row_" + item
            height: 40
            text: "Item " + item
        }
    }

    Component {
        id: listComponent
        ReorderableItemList {
            width: 300
            itemDelegate: row
        }
    }

    Component {
        id: spyComponent
        SignalSpy {
            signalName: "reordered"
        }
    }

    TestCase {
        id: test
        name: "KitReorder"
        when: windowShown

        function rowNamed(list, value) {
            return findChild(list, "row_" + value);
        }

        function test_dragging_data() {
            return [
                { tag: "first of three to the end", from: 1, by: 100, moves: [[0, 2]], order: [2, 3, 1] },
                { tag: "last to the top", from: 3, by: -100, moves: [[2, 0]], order: [3, 1, 2] },
                { tag: "first below the second", from: 1, by: 50, moves: [[0, 1]], order: [2, 1, 3] },
                { tag: "barely moved", from: 2, by: 15, moves: [], order: [1, 2, 3] },
                { tag: "middle up, not past the first's centre", from: 2, by: -25, moves: [], order: [1, 2, 3] },
                { tag: "middle dragged above the first's centre", from: 2, by: -45, moves: [[1, 0]], order: [2, 1, 3] }
            ];
        }

        function test_dragging(data) {
            const source = [1, 2, 3];
            const list = createTemporaryObject(listComponent, stage, { items: source });
            const spy = createTemporaryObject(spyComponent, test, { target: list });
            tryVerify(() => rowNamed(list, 3).mapToItem(list, 0, 0).y === 80, 1000, "rows laid out");
            // Pressed in the middle of the row and moved in the list's own coordinates, which stay
            // put while the row follows the pointer.
            const startY = (data.from - 1) * 40 + 20;
            mousePress(list, 20, startY);
            for (let step = 1; step <= 10; ++step)
                mouseMove(list, 20, startY + data.by * step / 10, 10, Qt.LeftButton);
            mouseRelease(list, 20, startY + data.by);
            compare(spy.signalArguments.map(args => [args[0], args[1]]), data.moves);
            compare(list.shownItems, data.order);
            // The caller's list is left alone.
            compare(source, [1, 2, 3]);
            // The rows are laid out in the new order.
            tryVerify(() => data.order.every((value, i) => rowNamed(list, value).mapToItem(list, 0, 0).y === i * 40));
        }

        function test_takesACopyOnlyOfANewList() {
            const source = ["a", "b"];
            const list = createTemporaryObject(listComponent, stage);
            list.items = source;
            source.push("c");
            compare(list.shownItems, ["a", "b"]);
            list.items = source;
            compare(list.shownItems, ["a", "b"], "the same list object is not taken again");
            list.items = ["x", "y", "z"];
            compare(list.shownItems, ["x", "y", "z"]);
        }
    }
}
