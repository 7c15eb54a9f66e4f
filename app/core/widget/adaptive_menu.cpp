/*
 * Implements the behaviour of menu items for QML and turns item lists and overlay measurements
 * into plain variant lists for the views.
 */
#include "core/widget/adaptive_menu.h"

#include "core/widget/system_bars.h"

#include <QHash>
#include <QVariantMap>

namespace wendrake {

void AdaptiveMenuItem::setAction(const QJSValue &action)
{
    // strictlyEquals means that setting the same function again emits nothing.
    if (m_action.strictlyEquals(action))
        return;
    m_action = action;
    emit changed();
}

void AdaptiveMenuItem::trigger()
{
    // A value that is not callable is ignored, which matches hasAction.
    if (m_action.isCallable())
        m_action.call();
}

bool AdaptiveMenuItem::sameAs(const AdaptiveMenuItem &other) const
{
    // Two undefined actions are treated explicitly as the same action.
    const bool sameAction = (m_action.isUndefined() && other.m_action.isUndefined()) || m_action.strictlyEquals(other.m_action);
    return m_title == other.m_title && m_leading == other.m_leading && m_trailing == other.m_trailing &&
           m_dividerAfter == other.m_dividerAfter && sameAction;
}

size_t qHash(const AdaptiveMenuItem &item, size_t seed)
{
    // The action's identity cannot be hashed; equal items still hash alike without it.
    return qHashMulti(seed, item.title(), quintptr(item.leading()), item.trailingIcon(), item.dividerAfter(),
                      item.hasAction());
}

// Null items are skipped, and a divider entry points at the item it follows. For example, [a with
// divider, b] gives item a, divider a, item b.
std::vector<MenuEntry> buildMenuItems(const QList<AdaptiveMenuItem *> &items)
{
    std::vector<MenuEntry> entries;
    for (AdaptiveMenuItem *item : items) {
        if (!item)
            continue;
        entries.push_back({MenuEntry::Kind::item, item});
        if (item->dividerAfter())
            entries.push_back({MenuEntry::Kind::divider, item});
    }
    return entries;
}

QVariantList WidgetSupport::menuEntries(const QVariantList &items) const
{
    QList<AdaptiveMenuItem *> typed;
    for (const QVariant &v : items)
        typed.append(qobject_cast<AdaptiveMenuItem *>(v.value<QObject *>()));
    QVariantList out;
    for (const MenuEntry &entry : buildMenuItems(typed))
        out.append(QVariantMap{{QStringLiteral("divider"), entry.kind == MenuEntry::Kind::divider},
                               {QStringLiteral("item"), QVariant::fromValue<QObject *>(entry.item)}});
    return out;
}

QVariantList WidgetSupport::systemBars(bool hasOverlay, double overlayTop, double overlayWidth, double overlayHeight,
                                       double viewHeight) const
{
    // Qt 6.4 reports no system insets for a desktop window.
    SystemBarsInput in;
    // The insets are left at zero. The top bar then needs a negative overlayTop, and a bottom bar
    // appears only when the overlay reaches below the view: with viewHeight 800, overlayTop 100
    // and overlayHeight 750, the bar spans 700 to 750.
    in.hasOverlay = hasOverlay;
    in.viewHeight = viewHeight;
    in.overlayTop = overlayTop;
    in.overlayWidth = overlayWidth;
    in.overlayHeight = overlayHeight;
    QVariantList out;
    for (const DisplayFeature &bar : _systemBars(in))
        out.append(bar.bounds);
    return out;
}

} // namespace wendrake
