#pragma once

#include "core/preferences/preferences_notifier.h"
#include "core/provider/container_model.h"
#include "features/common/qr_code_dialog/proxy_endpoint_model.h"
#include "singbox/model/singbox_config_enum.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace wendrake {

// What the other-devices view shows and changes: this computer's LAN address (looked up once,
// for at most the lookup limit), the LAN sharing port, the one proxy password and whether sharing
// is on.
class LanSharingModel : public ProxyEndpointModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    // The address found, or 127.0.0.1 after a lookup that found none; empty while searching.
    Q_PROPERTY(QString addressText READ addressText NOTIFY changed)
    // The address other devices use: none while searching and when none (or loopback) was found.
    Q_PROPERTY(QString host READ host NOTIFY changed)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY changed)
    Q_PROPERTY(bool sharing READ sharing NOTIFY changed)

public:
    explicit LanSharingModel(QObject *parent = nullptr);

    bool searching() const { return m_searching; }
    QString addressText() const;
    QString host() const;
    QString qrPayload() const;
    QString fullLink() const override;
    QString telegramLink() const override;
    bool sharing() const;
    // The stored password, none when empty.
    std::optional<QString> password() const override;

    // Stores a new password.
    Q_INVOKABLE void setPassword();
    // Sharing on; without a stored password one is made and stored first, so the proxy never
    // opens to the network without a login.
    Q_INVOKABLE void turnOn();

protected:
    void containerSet() override;

private:
    void lookUp();

    std::shared_ptr<PreferencesNotifier<bool>> m_allow;
    bool m_searching = false;
    std::optional<QHostAddress> m_address;
    int m_lookup = 0;
};

// The proxy dialog's frame: in TUN and router mode only the other-devices view is offered.
class ProxyDialogModel : public ContainerModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool lanOnly READ lanOnly NOTIFY changed)
public:
    explicit ProxyDialogModel(QObject *parent = nullptr);
    bool lanOnly() const;

signals:
    void changed();

protected:
    void containerSet() override;

private:
    std::shared_ptr<PreferencesNotifier<ServiceMode, QString>> m_mode;
};

} // namespace wendrake
