#pragma once

#include "core/provider/container_model.h"
#include "core/provider/provider.h"
#include "features/profile/add/model/free_profile_model.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace wendrake {


// The free-profiles grid of the add sheet: its state by the region-filtered list, the tiles of the
// whole list, and the add flow (the consent first, then the manual add).
class FreeBtnsModel : public ContainerModel {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error", "empty" or "data".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // One map per tile: {title, tags, features: [{label, icon}]}, in the list's order.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)

public:
    explicit FreeBtnsModel(QObject *parent = nullptr);

    QString status() const;
    QString message() const;
    QVariantList tiles() const;

    // Two columns in a window wider than 456 pixels while the whole list has two entries or more.
    Q_INVOKABLE int columns(double windowWidth) const;
    // The tile's profile, after the user accepted its terms.
    Q_INVOKABLE void add(int index);

    // Whether the texts are the Persian ones: the application's locale is "fa".
    static bool persian();

signals:
    void changed();

protected:
    void containerSet() override;

private:
    std::optional<std::vector<FreeProfile>> all() const;

    Subscription m_allLink;
    Subscription m_filteredLink;
};

} // namespace wendrake
