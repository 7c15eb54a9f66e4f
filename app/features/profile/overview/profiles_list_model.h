#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace wendrake {

// What one profile tile shows; every text is made in C++.
struct ProfileTileRow {
    QString id;
    QString name;
    QString titleLabel;
    bool active = false;
    bool pinned = false;
    bool remote = false;
    bool showSubscription = false;
    double ratio = 0;
    QString trafficText;
    QString trafficLabel;
    QString remainingText;
    bool remainingError = false;
    // "idle", "updating", "succeeded" or "failed".
    QString updateState = QStringLiteral("idle");
    bool selecting = false;
    bool operator==(const ProfileTileRow &) const = default;
};

// The profiles page's rows keyed by profile id: each new list becomes removes, moves, inserts and
// changes of the rows that differ, never a reset.
class ProfilesListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("comes from the profiles page model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        TitleLabelRole,
        ActiveRole,
        PinnedRole,
        RemoteRole,
        ShowSubscriptionRole,
        RatioRole,
        TrafficTextRole,
        TrafficLabelRole,
        RemainingTextRole,
        RemainingErrorRole,
        UpdateStateRole,
        SelectingRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    const std::vector<ProfileTileRow> &rows() const { return m_rows; }
    void setRows(std::vector<ProfileTileRow> rows);

signals:
    void countChanged();

private:
    std::vector<ProfileTileRow> m_rows;
};

} // namespace wendrake
