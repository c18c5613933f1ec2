pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vistaro.I18n
import Vistaro.Kit
import Vistaro.Models
import Vistaro.Theme

// The home shell: the five tabs beside a side panel (wide window) or under an app bar with a drawer
// and a bottom bar (narrow window), the action button of each tab, and the restart of a server that
// failed to start. Settings and About open as pages of their own from the narrow layout's drawer.
// The layout follows the root's mirroring, so the panel and the button stand at the start and end
// sides of a right-to-left language by themselves.
Item {
    id: shell

    readonly property bool narrow: HomeShell.narrow
    // The action of the shown tab: {kind, label, icon}, or empty for none.
    readonly property var action: HomeShell.action
    readonly property var destinations: HomeShell.destinations
    readonly property var thisDevice: WebcamTab.thisDeviceCard
    // How many pages stand over the shell (the About or Settings page of the narrow layout).
    readonly property int pushedPages: pages.depth - 1
    // A shell not yet laid out has no width to choose its layout by, and makes neither layout.
    property bool laidOut: false

    // Leaves the page pushed over the shell; false when the shell itself is shown.
    function back() {
        if (pages.depth <= 1)
            return false;
        // A live screen answers the back request itself: it leaves full screen, or ends its session
        // through the same confirmation as its close button.
        const page = pages.currentItem;
        if (page && typeof page.back === "function")
            page.back();
        else
            pages.pop();
        return true;
    }

    // The file of a page or dialog in one of the program's QML modules. Only the Webcam tab is named
    // here as a type: every other page and dialog is made from its file when first needed, so that
    // the first frame waits neither for their files nor for the media and file dialog libraries that
    // some of them import.
    function pageFile(module, page) {
        return "qrc:/qt-project.org/imports/Vistaro/" + module + "/" + page + ".qml";
    }

    function componentOf(module, page) {
        return Qt.createComponent(shell.pageFile(module, page));
    }

    // A settings page, in its tab or pushed, gets its name prompt from the shell and asks it to show
    // the welcome tour again.
    function wireSettingsPage(page) {
        page.namePrompt = shell.componentOf("SettingsPages", "TextInputDialog");
        page.welcomeRequested.connect(shell.pushWelcomePage);
    }

    function pushSettingsPage() {
        const page = pages.push(shell.pageFile("SettingsPages", "SettingsPage"), { standalone: true });
        shell.wireSettingsPage(page);
        page.backRequested.connect(() => pages.pop());
    }

    function pushAboutPage() {
        const page = pages.push(shell.pageFile("SettingsPages", "AboutPage"), { standalone: true });
        page.backRequested.connect(() => pages.pop());
    }

    function pushWelcomePage() {
        const page = pages.push(shell.pageFile("SettingsPages", "WelcomePage"));
        page.finishRequested.connect(() => pages.pop());
    }

    // A live screen over the shell; the Webcam tab learns when it has gone, and why, when the remote
    // screen said.
    function pushLivePage(local) {
        const page = local
            ? pages.push(shell.pageFile("LivePages", "LocalLivePage"), { deviceAlias: shell.thisDevice.alias })
            : pages.push(shell.pageFile("LivePages", "RemoteLivePage"));
        let result = "";
        page.closed.connect((code, message) => {
            if (!local)
                result = code;
            pages.pop();
        });
        page.StackView.removed.connect(() => WebcamTab.livePageClosed(result));
    }

    function navigate(index, drawer) {
        if (drawer)
            navigationDrawer.close();
        const outcome = HomeShell.navigationSelected(index, drawer);
        if (outcome === HomeShell.OpenAboutPage)
            shell.pushAboutPage();
        else if (outcome === HomeShell.OpenSettingsPage)
            shell.pushSettingsPage();
        else if (outcome === HomeShell.AskRestart)
            askRestart();
    }

    function askRestart() {
        Kit.showModal(shell, shell.componentOf("Kit", "ConfirmSheet"), {
            title: I18n.tr.text("serverError.title"),
            subtitle: I18n.tr.text("serverError.message"),
            buttonLabel: I18n.tr.text("serverError.restartServer"),
            destructive: true
        }).then(confirmed => {
            if (confirmed === true)
                HomeShell.restartServer();
        });
    }

    function runAction() {
        const kind = shell.action.kind;
        if (kind === "quickOptions")
            Kit.showModal(shell, shell.componentOf("DevicePages", "QuickOptionsSheet"), {});
        else if (kind === "viewMode")
            HomeShell.toggleViewMode();
        else if (kind === "add")
            Kit.showModal(shell, shell.componentOf("DevicePages", "AddDeviceDialog"), {}).then(choice => {
                if (choice === "lookUp")
                    Kit.showModal(shell, shell.componentOf("DevicePages", "AddDeviceByIpDialog"), {});
            });
    }

    // The place of a tab page in the page container: the page is made the first time its tab is
    // shown and kept from then on, so that the first frame waits only for the tab it shows. The page
    // is a component, or the file of a page that is loaded only then.
    component TabSlot: Item {
        id: slot

        property Component page: null
        property url source
        property Item built: null

        function build() {
            if (slot.built !== null)
                return;
            const component = slot.page ?? Qt.createComponent(slot.source);
            slot.built = component.createObject(slot, {
                width: Qt.binding(() => slot.width),
                height: Qt.binding(() => slot.height)
            });
            if (slot.built === null)
                console.error("A tab page could not be made:", component.errorString());
        }

        StackLayout.onIsCurrentItemChanged: if (StackLayout.isCurrentItem) slot.build()
        Component.onCompleted: if (StackLayout.isCurrentItem) slot.build()
    }

    // An item made the first time it is wanted and kept from then on (shown while wanted), so that
    // the first frame makes only the layout it shows.
    component MadeWhenWanted: Item {
        id: holder

        property Component content: null
        property bool wanted: false
        property Item built: null

        function build() {
            if (holder.built !== null || !holder.wanted)
                return;
            holder.built = holder.content.createObject(holder, {
                width: Qt.binding(() => holder.width),
                height: Qt.binding(() => holder.height)
            });
            if (holder.built === null)
                console.error("A part of the home shell could not be made:", holder.content.errorString());
        }

        visible: wanted
        onWantedChanged: build()
        Component.onCompleted: build()
    }

    // The shell's width, once it has one, chooses the layout.
    function takeWidth() {
        if (shell.width <= 0)
            return;
        HomeShell.setWindowWidth(shell.width);
        shell.laidOut = true;
    }

    onWidthChanged: takeWidth()
    Component.onCompleted: takeWidth()

    // The tab shown at the first frame.
    Component {
        id: webcamTab
        WebcamPage {}
    }

    Connections {
        target: WebcamTab
        function onLivePageRequested(local) {
            shell.pushLivePage(local);
        }
        function onErrorShown(text) {
            Kit.showErrorSnackBar(shell, text);
        }
    }

    Connections {
        target: HomeShell
        function onMessageShown(error, text) {
            if (error)
                Kit.showErrorSnackBar(shell, text);
            else
                Kit.showInfoSnackBar(shell, text);
        }
    }

    StackView {
        id: pages
        objectName: "shellPages"
        anchors.fill: parent
        initialItem: home
    }

    Component {
        id: home

        Item {
            // The side panel of the wide layout, at the start side, made when the layout is first wide.
            MadeWhenWanted {
                id: sidePanel
                wanted: shell.laidOut && !shell.narrow
                anchors.left: parent.left
                width: wanted ? Theme.metrics.sideNavigationWidth : 0
                height: parent.height

                content: Component {
                    Rectangle {
                        objectName: "sidePanel"
                        color: Theme.colors.surfaceContainerLow

                        Rectangle {
                            anchors.right: parent.right
                            width: 1
                            height: parent.height
                            color: Theme.colors.outlineVariant
                        }

                        NavigationList {
                            anchors.fill: parent
                            anchors.topMargin: 12
                            anchors.rightMargin: 1
                            drawer: false
                            onSelected: index => shell.navigate(index, false)
                        }
                    }
                }
            }

            // The five tab pages; one shown at a time, each kept alive once shown.
            StackLayout {
                id: tabs
                objectName: "tabPages"
                anchors.left: sidePanel.right
                anchors.right: parent.right
                anchors.top: appBar.bottom
                anchors.bottom: bottomBar.top
                currentIndex: HomeShell.tab

                TabSlot {
                    page: webcamTab
                }
                TabSlot {
                    source: shell.pageFile("RecordsPages", "RecordsPage")
                }
                TabSlot {
                    source: shell.pageFile("DevicePages", "DevicesPage")
                }
                TabSlot {
                    source: shell.pageFile("SettingsPages", "SettingsPage")
                    onBuiltChanged: if (built) shell.wireSettingsPage(built)
                }
                TabSlot {
                    source: shell.pageFile("SettingsPages", "AboutPage")
                }
            }

            // The app bar of the narrow layout, made when the layout is first narrow.
            MadeWhenWanted {
                id: appBar
                wanted: shell.laidOut && shell.narrow
                width: parent.width
                height: wanted ? Theme.metrics.appBarHeight : 0

                content: Component {
                    ToolBar {
                        objectName: "appBar"
                        Material.background: Theme.colors.surface
                        Material.foreground: Theme.colors.onSurface
                        Material.elevation: 0

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 4
                            spacing: 4

                            ToolButton {
                                objectName: "menuButton"
                                onClicked: navigationDrawer.open()
                                ToolTip.visible: hovered
                                ToolTip.text: I18n.tr.text("common.menu")
                                Accessible.name: ToolTip.text
                                contentItem: Icon {
                                    name: "menu"
                                }
                            }
                            Label {
                                objectName: "appBarTitle"
                                Layout.fillWidth: true
                                text: HomeShell.title
                                font.pixelSize: 20
                                elide: Text.ElideRight
                            }
                            ToolButton {
                                objectName: HomeShell.serverFailed ? "serverErrorButton" : "settingsButton"
                                Material.foreground: HomeShell.serverFailed ? Theme.colors.error : Theme.colors.onSurface
                                onClicked: HomeShell.serverFailed ? shell.askRestart() : shell.pushSettingsPage()
                                ToolTip.visible: hovered
                                ToolTip.text: HomeShell.serverFailed ? I18n.tr.text("error.error")
                                                                     : I18n.tr.text("settings.title")
                                Accessible.name: ToolTip.text
                                contentItem: Icon {
                                    name: HomeShell.serverFailed ? "error" : "settings"
                                }
                            }
                        }
                    }
                }
            }

            // The bottom bar of the narrow layout (Webcam, Records and Devices), made when the layout
            // is first narrow.
            MadeWhenWanted {
                id: bottomBar
                wanted: shell.laidOut && shell.narrow
                anchors.bottom: parent.bottom
                width: parent.width
                height: wanted ? Theme.metrics.navigationBarHeight : 0

                content: Component {
                    Rectangle {
                        objectName: "bottomBar"
                        color: Theme.colors.surfaceContainer

                        RowLayout {
                            anchors.fill: parent
                            spacing: 0

                            Repeater {
                                model: 3

                                ItemDelegate {
                                    id: destination

                                    required property int index
                                    readonly property bool selected: destination.index === HomeShell.bottomIndex

                                    objectName: "bottom_" + destination.index
                                    Accessible.name: shell.destinations[destination.index].label
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    onClicked: HomeShell.selectHomeTab(destination.index)

                                    contentItem: ColumnLayout {
                                        spacing: 4

                                        Rectangle {
                                            Layout.alignment: Qt.AlignHCenter
                                            implicitWidth: 64
                                            implicitHeight: 32
                                            radius: 16
                                            color: destination.selected ? Theme.colors.secondaryContainer : "transparent"

                                            Icon {
                                                anchors.centerIn: parent
                                                name: shell.destinations[destination.index].icon
                                                color: destination.selected ? Theme.colors.onSecondaryContainer
                                                                            : Theme.colors.onSurfaceVariant
                                            }
                                        }
                                        Label {
                                            Layout.alignment: Qt.AlignHCenter
                                            Layout.maximumWidth: destination.width - 8
                                            text: shell.destinations[destination.index].label
                                            font.pixelSize: 12
                                            font.bold: destination.selected
                                            elide: Text.ElideRight
                                            color: destination.selected ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // The tab's action button, at the end side above the bottom bar.
            Button {
                id: tabAction
                objectName: "tabAction"
                visible: shell.action.kind !== undefined
                anchors.right: parent.right
                anchors.bottom: bottomBar.top
                anchors.margins: 16
                leftPadding: 20
                rightPadding: 20
                topPadding: 18
                bottomPadding: 18
                text: shell.action.label || ""
                font.bold: true
                font.capitalization: Font.MixedCase
                onClicked: shell.runAction()

                contentItem: IconText {
                    icon: shell.action.icon || ""
                    iconSize: 24
                    text: tabAction.text
                    font: tabAction.font
                    color: Theme.colors.onPrimaryContainer
                }
                // A raised tile: the shade below stands for the elevation.
                background: Item {
                    implicitHeight: 56

                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 3
                        anchors.bottomMargin: -3
                        radius: 16
                        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.18)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: tabAction.hovered ? Qt.tint(Theme.colors.primaryContainer, Qt.rgba(0, 0, 0, 0.06))
                                                 : Theme.colors.primaryContainer
                    }
                }
            }
        }
    }

    Drawer {
        id: navigationDrawer
        objectName: "navigationDrawer"
        width: Math.min(300, shell.width - 56)
        height: shell.height
        edge: I18n.rightToLeft ? Qt.RightEdge : Qt.LeftEdge
        // The drawer lies in the window's overlay, outside the root view: it takes the view's theme
        // and direction itself.
        Material.theme: shell.Material.theme
        Material.accent: shell.Material.accent
        background: Rectangle {
            color: Theme.colors.surfaceContainerLow
        }
        // The screen beside the drawer darkens in either theme, as under the kit's dialogs.
        Overlay.modal: Rectangle {
            objectName: "drawerScrim"
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.32)
        }

        // Its list is made when it first shows (opened or dragged in).
        MadeWhenWanted {
            anchors.fill: parent
            wanted: navigationDrawer.visible

            content: Component {
                ColumnLayout {
                    spacing: 0
                    LayoutMirroring.enabled: I18n.rightToLeft
                    LayoutMirroring.childrenInherit: true

                    Label {
                        Layout.margins: 24
                        text: I18n.tr.text("appName")
                        font.pixelSize: 24
                    }
                    NavigationList {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        drawer: true
                        onSelected: index => shell.navigate(index, true)
                    }
                }
            }
        }
    }
}
