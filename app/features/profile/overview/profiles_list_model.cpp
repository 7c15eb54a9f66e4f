/*
 * Holds the profile tiles' rows and turns each new list into row signals. setRows first drops the
 * rows whose id is gone, then walks the new list position by position, moving or inserting rows to
 * match it. It emits dataChanged only for rows whose content differs. rowCount, data and roleNames
 * expose the rows to QML under their role names, and changes in the count are signalled separately
 * for the count property.
 */
#include "features/profile/overview/profiles_list_model.h"

#include <QSet>

namespace wendrake {

int ProfilesListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : count();
}

QVariant ProfilesListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const ProfileTileRow &r = m_rows[std::size_t(index.row())];
    switch (role) {
    case IdRole:
        return r.id;
    case NameRole:
        return r.name;
    case TitleLabelRole:
        return r.titleLabel;
    case ActiveRole:
        return r.active;
    case PinnedRole:
        return r.pinned;
    case RemoteRole:
        return r.remote;
    case ShowSubscriptionRole:
        return r.showSubscription;
    case RatioRole:
        return r.ratio;
    case TrafficTextRole:
        return r.trafficText;
    case TrafficLabelRole:
        return r.trafficLabel;
    case RemainingTextRole:
        return r.remainingText;
    case RemainingErrorRole:
        return r.remainingError;
    case UpdateStateRole:
        return r.updateState;
    case SelectingRole:
        return r.selecting;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProfilesListModel::roleNames() const
{
    return {
        {IdRole, "profileId"},
        {NameRole, "name"},
        {TitleLabelRole, "titleLabel"},
        {ActiveRole, "active"},
        {PinnedRole, "pinned"},
        {RemoteRole, "remote"},
        {ShowSubscriptionRole, "showSubscription"},
        {RatioRole, "ratio"},
        {TrafficTextRole, "trafficText"},
        {TrafficLabelRole, "trafficLabel"},
        {RemainingTextRole, "remainingText"},
        {RemainingErrorRole, "remainingError"},
        {UpdateStateRole, "updateState"},
        {SelectingRole, "selecting"},
    };
}

void ProfilesListModel::setRows(std::vector<ProfileTileRow> next)
{
    const int before = count();
    QSet<QString> kept;
    for (const ProfileTileRow &r : next)
        kept.insert(r.id);
    // Removed from the back so the indices of rows still to be checked do not shift.
    for (int i = count() - 1; i >= 0; --i) {
        if (kept.contains(m_rows[std::size_t(i)].id))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
    }
    // Example: with old rows [a, b, c] and new [c, a], b is removed, giving [a, c]. At 0, c is
    // found at 1 and moved up, giving [c, a]. At 1, a is already in place. The count went from 3
    // to 2, so countChanged fires.
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
        ProfileTileRow &wanted = next[std::size_t(i)];
        if (i < count() && m_rows[std::size_t(i)].id == wanted.id) {
            // in place
        } else {
            int from = -1;
            for (int j = i + 1; j < count(); ++j)
                if (m_rows[std::size_t(j)].id == wanted.id) {
                    from = j;
                    break;
                }
            if (from >= 0) {
                // `from` is always after `i` here, so `i` can be passed as the move destination
                // without adjustment.
                beginMoveRows({}, from, from, {}, i);
                ProfileTileRow moved = std::move(m_rows[std::size_t(from)]);
                m_rows.erase(m_rows.begin() + from);
                m_rows.insert(m_rows.begin() + i, std::move(moved));
                endMoveRows();
            } else {
                beginInsertRows({}, i, i);
                m_rows.insert(m_rows.begin() + i, wanted);
                endInsertRows();
                // A freshly inserted row already holds the wanted content, so it needs no
                // dataChanged.
                continue;
            }
        }
        if (!(m_rows[std::size_t(i)] == wanted)) {
            m_rows[std::size_t(i)] = std::move(wanted);
            emit dataChanged(index(i), index(i));
        }
    }
    if (count() != before)
        emit countChanged();
}

} // namespace wendrake
