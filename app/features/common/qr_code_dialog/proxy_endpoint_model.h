#pragma once

#include "core/preferences/preferences_notifier.h"
#include "core/provider/container_model.h"

#include <QString>

#include <memory>
#include <optional>

namespace wendrake {

// What both proxy views share: a port and the one proxy password, edited in place and copied.
// The password leaves it only as a copy text or an editor's initial text, never as a log line.
class ProxyEndpointModel : public ContainerModel {
    Q_OBJECT
    Q_PROPERTY(int port READ port NOTIFY changed)
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY changed)
    Q_PROPERTY(QString fullLink READ fullLink NOTIFY changed)
    Q_PROPERTY(QString telegramLink READ telegramLink NOTIFY changed)

public:
    explicit ProxyEndpointModel(QObject *parent = nullptr);

    int port() const;
    bool hasPassword() const { return password().has_value(); }
    virtual QString fullLink() const = 0;
    virtual QString telegramLink() const = 0;
    // The password the view shows and the links carry; none when empty.
    virtual std::optional<QString> password() const = 0;

    Q_INVOKABLE QString portError(const QString &text) const;
    Q_INVOKABLE QString passwordError(const QString &text) const;
    // Only a valid text is written.
    Q_INVOKABLE void savePort(const QString &text);
    Q_INVOKABLE void savePassword(const QString &text);
    Q_INVOKABLE QString passwordText() const;
    // True once the clipboard holds the text.
    Q_INVOKABLE bool copy(const QString &text) const;
    Q_INVOKABLE bool copyPassword() const;

signals:
    void changed();

protected:
    // Reads the port and password options of the container, and `more`, all followed.
    void follow(std::shared_ptr<PreferencesNotifier<int>> port, std::initializer_list<QObject *> more);
    void letGo();
    std::shared_ptr<PreferencesNotifier<QString>> storedPassword() const { return m_password; }

private:
    std::shared_ptr<PreferencesNotifier<int>> m_port;
    std::shared_ptr<PreferencesNotifier<QString>> m_password;
    std::vector<QObject *> m_followed;
};

} // namespace wendrake
