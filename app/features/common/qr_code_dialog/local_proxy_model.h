#pragma once

#include "features/common/qr_code_dialog/proxy_endpoint_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace wendrake {

// What the local-proxy view shows and changes: the mixed port, the optional password and the
// do-not-show-again choice, read from and written to the option store of `container`.
class LocalProxyModel : public ProxyEndpointModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dontShowAgain READ dontShowAgain NOTIFY changed)
    Q_PROPERTY(QStringList steps READ steps NOTIFY changed)

public:
    explicit LocalProxyModel(QObject *parent = nullptr);

    QString fullLink() const override;
    QString telegramLink() const override;
    // The stored password while authentication is on; none otherwise and when it is empty.
    std::optional<QString> password() const override;
    std::optional<QString> effectivePassword() const { return password(); }
    bool dontShowAgain() const;
    // The set-up steps, in the catalogue's order.
    QStringList steps() const;

    // A password stored earlier comes back; a new one is made only when none is stored.
    Q_INVOKABLE void setPassword();
    // Authentication off; the stored password stays for a later setPassword.
    Q_INVOKABLE void removePassword();
    Q_INVOKABLE void toggleDontShowAgain();

protected:
    void containerSet() override;

private:
    std::shared_ptr<PreferencesNotifier<bool>> m_auth;
    std::shared_ptr<PreferencesNotifier<bool>> m_hide;
};

} // namespace wendrake
