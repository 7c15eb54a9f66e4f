#pragma once

#include "core/provider/provider.h"
#include "quorvelcore/proto/config.pb.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace wendrake {

// The checkbox dialog's working selection of protocols, started from the caller's selection.
class DialogCheckboxNotifier : public Notifier {
    Q_OBJECT
    // The selected values' names, in selection order.
    Q_PROPERTY(QStringList names READ names NOTIFY stateChanged)

public:
    explicit DialogCheckboxNotifier(std::vector<config::Protocol> initial);

    const std::vector<config::Protocol> &state() const { return m_state; }
    // Removes the value when it is selected, else appends it.
    void update(config::Protocol value);

    QStringList names() const;
    // update() by the value's name; unknown names are ignored.
    Q_INVOKABLE void toggle(const QString &name);

private:
    std::vector<config::Protocol> m_state;
};

// One per initial selection; released when nobody watches it, so each opening starts afresh.
extern const FamilyProvider<std::shared_ptr<DialogCheckboxNotifier>, std::vector<config::Protocol>>
    dialogCheckboxNotifierProvider;

} // namespace wendrake
