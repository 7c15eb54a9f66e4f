import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendrake

// One profile: its name, updates, administrator choice and figures above, its configuration below.
Page {
    id: page
    objectName: "page_profileDetails"
    property var routeInfo: ({})
    property QtObject container: null
    // The router (anything with pop() and titleKey()).
    property QtObject router: null
    readonly property ProfileDetailsPageModel model: details

    ProfileDetailsPageModel {
        id: details
        container: page.container
        profileId: (page.routeInfo.parameters || {}).id || ""
        onCloseRequested: if (page.router && page.visible) page.router.pop()
    }

    background: Rectangle { color: Theme.theme.scaffoldBackground }

    header: ToolBar {
        objectName: "pageHeader"
        Material.background: Theme.theme.colorScheme.surface
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                objectName: "pageBack"
                text: page.LayoutMirroring.enabled ? "\u2192" : "\u2190"
                font.pixelSize: Theme.theme.titleSize
                Accessible.name: L10n.tr.text("common.close")
                onClicked: if (page.router) page.router.pop()
            }
            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: L10n.tr.text("pages.profileDetails.title")
                font.pixelSize: Theme.theme.titleSize
                color: Theme.theme.colorScheme.onSurface
                elide: Text.ElideRight
            }
            ToolButton {
                id: saveButton
                objectName: "profileSave"
                visible: details.status === "data"
                enabled: details.saveEnabled
                Layout.rightMargin: 8
                contentItem: Row {
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2713"
                        font.pixelSize: Theme.theme.bodySize
                        color: saveButton.enabled ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.outline
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.tr.text("common.save")
                        font.pixelSize: Theme.theme.bodySize
                        font.weight: Font.Medium
                        color: saveButton.enabled ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.outline
                    }
                }
                onClicked: details.save()
            }
        }
    }

    BusyIndicator {
        objectName: "profileDetailsLoading"
        anchors.centerIn: parent
        visible: details.status === "loading"
        running: visible
    }

    ColumnLayout {
        objectName: "profileDetailsError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: details.status === "error"
        spacing: 12
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "\u26A0"
            font.pixelSize: 40
            color: Theme.theme.colorScheme.error
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: details.errorShort
            font.pixelSize: Theme.theme.titleSize
            color: Theme.theme.colorScheme.onSurface
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: details.errorText
            font.pixelSize: Theme.theme.labelSize
            color: Theme.theme.colorScheme.onSurfaceVariant
        }
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        visible: details.status === "data"
        spacing: 0

        Flickable {
            id: formScroll
            objectName: "profileForm"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(form.implicitHeight, body.height / 2)
            contentHeight: form.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ArrowKeysMoveFocus {
                width: formScroll.width
                height: form.implicitHeight
                ColumnLayout {
                    id: form
                    width: parent.width
                    spacing: 0

                    CustomTextFormField {
                        id: nameField
                        objectName: "profileName"
                        Layout.fillWidth: true
                        Layout.margins: 16
                        label: L10n.tr.text("common.name")
                        hint: L10n.tr.text("pages.profileDetails.form.nameHint")
                        errorText: details.nameError
                        onEdited: text => details.setName(text)
                        Connections {
                            target: details
                            function onLoadedProfile() { nameField.text = details.initialName }
                        }
                        Component.onCompleted: text = details.initialName
                    }
                    ColumnLayout {
                        visible: details.isRemote
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.bottomMargin: 8
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: L10n.tr.text("common.url")
                            elide: Text.ElideRight
                            font.pixelSize: Theme.theme.labelSize
                            color: Theme.theme.colorScheme.onSurfaceVariant
                        }
                        TextEdit {
                            objectName: "profileUrl"
                            Layout.fillWidth: true
                            text: details.url
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            font.pixelSize: Theme.theme.bodySize
                            color: Theme.theme.colorScheme.onSurface
                        }
                    }
                    Divider {}
                    ColumnLayout {
                        visible: details.isRemote
                        Layout.fillWidth: true
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 8
                            Label {
                                Layout.fillWidth: true
                                text: L10n.tr.text("pages.profileDetails.form.disableAutoUpdate")
                                font.pixelSize: Theme.theme.bodySize
                                color: Theme.theme.colorScheme.onSurface
                            }
                            Switch {
                                id: autoSwitch
                                objectName: "profileAutoUpdateOff"
                                // Drawn here: the style's handle casts a shadow through a shader effect.
                                indicator: Rectangle {
                                    implicitWidth: 44
                                    implicitHeight: 24
                                    x: autoSwitch.leftPadding
                                    y: (autoSwitch.height - height) / 2
                                    radius: height / 2
                                    color: autoSwitch.checked ? Theme.theme.colorScheme.primary : Theme.theme.colorScheme.surfaceContainerHighest
                                    border.width: autoSwitch.checked ? 0 : 2
                                    border.color: Theme.theme.colorScheme.outline
                                    Rectangle {
                                        width: autoSwitch.checked ? 16 : 12
                                        height: width
                                        radius: width / 2
                                        anchors.verticalCenter: parent.verticalCenter
                                        x: autoSwitch.checked ? parent.width - width - 4 : 6
                                        color: autoSwitch.checked ? Theme.theme.colorScheme.onPrimary : Theme.theme.colorScheme.outline
                                        Behavior on x { NumberAnimation { duration: 120 } }
                                    }
                                }
                                checked: details.autoUpdateDisabled
                                Accessible.name: L10n.tr.text("pages.profileDetails.form.disableAutoUpdate")
                                onToggled: details.setAutoUpdateDisabled(checked)
                            }
                        }
                        Item {
                            id: intervalBox
                            Layout.fillWidth: true
                            clip: true
                            implicitHeight: details.autoUpdateDisabled ? 0 : intervalColumn.implicitHeight
                            Behavior on implicitHeight { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                            ColumnLayout {
                                id: intervalColumn
                                width: parent.width
                                spacing: 0
                                Divider {}
                                RowLayout {
                                    Layout.fillWidth: true
                                    Layout.leftMargin: 16
                                    Layout.rightMargin: 16
                                    Label {
                                        Layout.fillWidth: true
                                        text: L10n.tr.text("pages.profileDetails.form.autoUpdateInterval")
                                        font.pixelSize: Theme.theme.bodySize
                                        color: Theme.theme.colorScheme.onSurface
                                    }
                                    Label {
                                        objectName: "profileIntervalText"
                                        text: details.intervalText
                                        font.pixelSize: Theme.theme.labelSize
                                        color: Theme.theme.colorScheme.onSurfaceVariant
                                    }
                                }
                                Slider {
                                    id: slider
                                    objectName: "profileInterval"
                                    Layout.fillWidth: true
                                    Layout.leftMargin: 8
                                    Layout.rightMargin: 8
                                    from: 0
                                    to: details.sliderMax
                                    stepSize: 1
                                    snapMode: Slider.SnapAlways
                                    value: details.sliderValue
                                    Accessible.name: L10n.tr.text("pages.profileDetails.form.autoUpdateInterval")
                                    onMoved: details.setInterval(value)
                                    ToolTip.visible: pressed
                                    ToolTip.text: details.sliderLabel
                                    Keys.onPressed: event => {
                                        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                                            const next = slider.nextItemInFocusChain(event.key === Qt.Key_Down)
                                            if (next)
                                                next.forceActiveFocus(Qt.TabFocusReason)
                                            event.accepted = true
                                        }
                                    }
                                }
                            }
                        }
                        Divider {}
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 8
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                text: L10n.tr.text("pages.profileDetails.form.adminPreference")
                                font.pixelSize: Theme.theme.bodySize
                                color: Theme.theme.colorScheme.onSurface
                            }
                            Label {
                                objectName: "profileAdminChoice"
                                Layout.fillWidth: true
                                text: details.adminText
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.theme.labelSize
                                color: Theme.theme.colorScheme.onSurfaceVariant
                            }
                        }
                        Button {
                            objectName: "profileAdminReset"
                            visible: details.adminResettable
                            flat: true
                            text: L10n.tr.text("pages.profileDetails.form.adminPreferenceReset")
                            onClicked: details.resetAdmin()
                        }
                    }
                    Divider {}
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        spacing: 16
                        Label {
                            text: "\u21BB"
                            font.pixelSize: Theme.theme.titleSize
                            color: Theme.theme.colorScheme.onSurfaceVariant
                        }
                        ColumnLayout {
                            spacing: 0
                            Label {
                                text: L10n.tr.text("pages.profileDetails.lastUpdate")
                                font.pixelSize: Theme.theme.bodySize
                                color: Theme.theme.colorScheme.onSurface
                            }
                            Label {
                                objectName: "profileLastUpdate"
                                text: details.lastUpdateText
                                font.pixelSize: Theme.theme.labelSize
                                color: Theme.theme.colorScheme.onSurfaceVariant
                            }
                        }
                    }
                    ColumnLayout {
                        visible: details.hasSubInfo
                        Layout.fillWidth: true
                        spacing: 0
                        Divider {}
                        Label {
                            objectName: "profileTraffic"
                            Layout.leftMargin: 16
                            Layout.topMargin: 8
                            text: "\u2191 " + details.uploadText + "     \u2193 " + details.downloadText + "     \u03A3 " + details.totalText
                            Accessible.name: L10n.tr.text("components.subscriptionInfo.upload") + " " + details.uploadText + ", "
                                             + L10n.tr.text("components.subscriptionInfo.download") + " " + details.downloadText + ", "
                                             + L10n.tr.text("components.subscriptionInfo.total") + " " + details.totalText
                            font.pixelSize: Theme.theme.labelSize
                            color: Theme.theme.colorScheme.onSurface
                        }
                        Label {
                            objectName: "profileExpiry"
                            Layout.leftMargin: 16
                            Layout.topMargin: 12
                            Layout.bottomMargin: 8
                            text: "\u23F1 " + details.expireText
                            Accessible.name: L10n.tr.text("components.subscriptionInfo.expireDate") + " " + details.expireText
                            font.pixelSize: Theme.theme.labelSize
                            color: Theme.theme.colorScheme.onSurface
                        }
                    }
                    Divider {}
                }
            }
        }

        Item {
            objectName: "profileConfigArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: details.configStatus === "loading" || (details.configStatus === "json" && !details.editor.loaded)
                running: visible
            }
            Label {
                objectName: "profileConfigError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 520)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: details.configStatus === "error"
                text: details.configError
                color: Theme.theme.colorScheme.error
                font.pixelSize: Theme.theme.bodySize
            }
            Loader {
                anchors.fill: parent
                anchors.margins: 8
                active: details.configStatus === "json" && details.editor.loaded
                sourceComponent: JsonEditor { editor: details.editor }
            }
            // Plain text can be megabytes: the same one-field-per-line editor as the editor's text view.
            Loader {
                anchors.fill: parent
                anchors.margins: 8
                active: details.configStatus === "text"
                sourceComponent: LineEditor {
                    objectName: "profilePlainConfig"
                    lines: details.plainLines
                    pixelSize: 14
                    textColor: Theme.theme.colorScheme.onSurface
                    selectionColor: Theme.theme.colorScheme.primaryContainer
                }
            }
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.theme.colorScheme.outlineVariant
    }
}
