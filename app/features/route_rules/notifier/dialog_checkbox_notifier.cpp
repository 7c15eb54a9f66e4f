/*
 * Holds a checkbox dialog's protocol selection as a notifier that QML toggles by name. The family
 * provider makes one notifier per initial selection and disposes of it automatically. toggle()
 * parses a name into a config::Protocol, and update() flips its membership and emits stateChanged,
 * which also refreshes names.
 */
#include "features/route_rules/notifier/dialog_checkbox_notifier.h"

#include "quorvelcore/proto_enums.h"

#include <algorithm>

namespace wendrake {

const FamilyProvider<std::shared_ptr<DialogCheckboxNotifier>, std::vector<config::Protocol>>
    dialogCheckboxNotifierProvider(QStringLiteral("dialogCheckboxNotifierProvider"), Lifetime::autoDispose,
                                   [](Ref &, const std::vector<config::Protocol> &initial) {
                                       return makeNotifier<DialogCheckboxNotifier>(initial);
                                   });

DialogCheckboxNotifier::DialogCheckboxNotifier(std::vector<config::Protocol> initial) : m_state(std::move(initial))
{
}

void DialogCheckboxNotifier::update(config::Protocol value)
{
    // Linear search; if the initial vector held a value twice, one toggle removes only the first
    // copy.
    const auto at = std::find(m_state.begin(), m_state.end(), value);
    if (at != m_state.end())
        m_state.erase(at);
    else
        m_state.push_back(value);
    emit stateChanged();
}

QStringList DialogCheckboxNotifier::names() const
{
    QStringList out;
    for (config::Protocol value : m_state)
        out << protoEnumName(value);
    return out;
}

void DialogCheckboxNotifier::toggle(const QString &name)
{
    config::Protocol value{};
    // Protocol_Parse needs the exact enum value name. On failure nothing changes and no signal is
    // sent.
    if (config::Protocol_Parse(name.toStdString(), &value))
        update(value);
}

} // namespace wendrake
