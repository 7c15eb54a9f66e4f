#pragma once

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// What the dialog views ask of the logic while they are open.
class DialogSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The completion field's offers for the typed text.
    Q_INVOKABLE QStringList inputSuggestions(const QString &typed, const QStringList &possible) const;
    // The toolkit's own localised texts of its standard OK and Cancel buttons.
    Q_INVOKABLE QString toolkitOk() const;
    Q_INVOKABLE QString toolkitCancel() const;
    Q_INVOKABLE QString toolkitClose() const;
    Q_INVOKABLE QString toolkitSave() const;

    // Moves `item` before its sibling in the order Tab follows (and in drawing order).
    Q_INVOKABLE void placeBefore(QQuickItem *item, QQuickItem *sibling) const;

    // The consent text of an outside hop ("warp", else Psiphon) with its links, the focused one marked.
    Q_INVOKABLE QString chainLicenseText(const QString &service, const QString &focusedTap) const;
    // Opens the document behind a link of that text in an outside application; the dialog stays.
    Q_INVOKABLE void openChainLicenseLink(const QString &service, const QString &tap) const;
    // Opens the help chat of the no-profile dialog in an outside application; the dialog stays.
    Q_INVOKABLE void openNoActiveProfileHelp() const;
    // Opens a link of a free profile's consent in an outside application when it is a web address;
    // any other is only logged by its scheme. The dialog stays.
    Q_INVOKABLE void openConsentLink(const QString &link) const;
};

} // namespace wendrake
