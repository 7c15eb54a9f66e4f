#pragma once

#include "core/preferences/preferences_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace wendrake {

class ProviderContainer;

// What the local-proxy dialog shows and changes: the mixed port, the optional password and the
// do-not-show-again choice, read from and written to the option store of `container`. The
// password leaves this object only as a copy text or an editor's initial text, never as a log line.
class LocalProxyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(int port READ port NOTIFY changed)
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY changed)
    Q_PROPERTY(QString fullLink READ fullLink NOTIFY changed)
    Q_PROPERTY(QString telegramLink READ telegramLink NOTIFY changed)
    Q_PROPERTY(bool dontShowAgain READ dontShowAgain NOTIFY changed)
    Q_PROPERTY(QStringList steps READ steps NOTIFY changed)

public:
    explicit LocalProxyModel(QObject *parent = nullptr);

    QObject *container() const;
    void setContainer(QObject *container);

    int port() const;
    bool hasPassword() const { return effectivePassword().has_value(); }
    QString fullLink() const;
    QString telegramLink() const;
    bool dontShowAgain() const;
    // The set-up steps, in the catalogue's order.
    QStringList steps() const;

    // The stored password while authentication is on; none otherwise and when it is empty.
    std::optional<QString> effectivePassword() const;

    Q_INVOKABLE QString portError(const QString &text) const;
    Q_INVOKABLE QString passwordError(const QString &text) const;
    // Only a valid text is written.
    Q_INVOKABLE void savePort(const QString &text);
    Q_INVOKABLE void savePassword(const QString &text);
    // A password stored earlier comes back; a new one is made only when none is stored.
    Q_INVOKABLE void setPassword();
    // Authentication off; the stored password stays for a later setPassword.
    Q_INVOKABLE void removePassword();
    Q_INVOKABLE QString passwordText() const;
    // True once the clipboard holds the text.
    Q_INVOKABLE bool copy(const QString &text) const;
    Q_INVOKABLE bool copyPassword() const;
    Q_INVOKABLE void toggleDontShowAgain();

signals:
    void containerChanged();
    void changed();

private:
    QPointer<ProviderContainer> m_container;
    std::shared_ptr<PreferencesNotifier<int>> m_port;
    std::shared_ptr<PreferencesNotifier<bool>> m_auth;
    std::shared_ptr<PreferencesNotifier<QString>> m_password;
    std::shared_ptr<PreferencesNotifier<bool>> m_hide;
};

} // namespace wendrake
