#pragma once

#include "core/provider/container_model.h"
#include "core/provider/provider.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

class PhoneImport;

// What the phone-import panel shows of the phone import it keeps alive: starting, running (with
// the page's address), locked, or the error's text.
class PhoneImportPanelModel : public ContainerModel {
    Q_OBJECT
    QML_ELEMENT
    // "starting", "running", "locked" or "error".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    // The address without its scheme: host, port and path.
    Q_PROPERTY(QString address READ address NOTIFY changed)

public:
    explicit PhoneImportPanelModel(QObject *parent = nullptr);

    QString status() const;
    QString message() const;
    QString url() const;
    QString address() const;

    // The panel's height for a text scale; the sheet sizes itself with it.
    Q_INVOKABLE static double heightOf(double textScale);

signals:
    void changed();

protected:
    void containerSet() override;

private:
    void follow(const std::shared_ptr<PhoneImport> &notifier);

    Subscription m_link;
    QPointer<PhoneImport> m_import;
};

} // namespace wendrake
