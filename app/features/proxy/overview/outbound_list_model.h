#pragma once

#include "features/proxy/model/outbound_info_card.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wendrake {

// The outbounds of one group for a list view, keyed by tag. Each new group becomes a diff
// (removes, moves, inserts and dataChanged for the roles that changed), never a reset, applied at
// most once per frame. Per tag it keeps the row state and whether a fresh address was known
// before the last change, which a recycled delegate cannot remember.
class OutboundListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("comes from the proxies overview")
    Q_PROPERTY(QString groupTag READ groupTag NOTIFY groupChanged)
    Q_PROPERTY(QString selectedTag READ selectedTag NOTIFY groupChanged)
    Q_PROPERTY(bool selectable READ selectable NOTIFY groupChanged)
    Q_PROPERTY(bool keepTopPicking READ keepTopPicking NOTIFY groupChanged)
    Q_PROPERTY(bool hasGroup READ hasGroup NOTIFY groupChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        TagRole = Qt::UserRole + 1,
        NameRole,
        NameWithDetourRole,
        TypeRole,
        DelayRole,
        SortDelayRole,
        RowStateRole,
        PreviousRowStateRole,
        HasIpRole,
        FreshRole,
        IpRole,
        CountryCodeRole,
        OrgRole,
        IsGroupRole,
        IsSelectedRole,
        RestingRole,
        UploadSpeedRole,
        DownloadSpeedRole,
        UploadTestingRole,
        DownloadTestingRole,
        UploadCachedRole,
        DownloadCachedRole,
        NotSecureRole,
        InsecureReasonRole,
        InvalidRole,
        DeepSearchRole,
        GroupSelectedDisplayRole,
    };

    explicit OutboundListModel(QObject *parent = nullptr);
    ~OutboundListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the newest group; the diff runs at the next frame (older waiting groups are dropped).
    void setGroup(std::shared_ptr<const qcore::OutboundGroup> group);
    // Runs the waiting diff now.
    void applyPending();
    // The same for one group at once (tests and measurements).
    void apply(const std::shared_ptr<const qcore::OutboundGroup> &group);
    // 16 ms; tests set 0.
    void setFrameInterval(std::chrono::milliseconds interval) { m_frame = interval; }

    QString groupTag() const;
    QString selectedTag() const;
    bool selectable() const { return m_group && m_group->selectable(); }
    bool keepTopPicking() const { return m_group && m_group->keeptoppicking(); }
    bool hasGroup() const { return m_group != nullptr; }
    int count() const { return int(m_rows.size()); }
    // The tag of a row, for tests and views.
    Q_INVOKABLE QString tagAt(int row) const;
    Q_INVOKABLE int indexOfTag(const QString &tag) const;
    // Quick facts of a row, for views that split the list without a pass through QVariant.
    bool restingAt(int row) const;
    bool groupAt(int row) const;
    std::string_view rawTagAt(int row) const;
    // The group shown now (after the last diff).
    const std::shared_ptr<const qcore::OutboundGroup> &group() const { return m_group; }

signals:
    void groupChanged();
    void countChanged();

private:
    struct Row;
    using RowPtr = std::unique_ptr<Row>;

    Row *claim(std::string_view key, int target);
    void removeUnclaimed();
    void reorderKept();
    void insertNew(const qcore::OutboundGroup &group, const std::vector<Row *> &matched,
                   std::vector<std::string> &newKeys);
    void refreshData(const qcore::OutboundGroup &group);

    std::vector<RowPtr> m_rows;
    // Views into the rows' own keys, which live as long as the rows.
    std::unordered_map<std::string_view, Row *> m_byKey;
    quint64 m_epoch = 0;
    std::shared_ptr<const qcore::OutboundGroup> m_group;
    std::shared_ptr<const qcore::OutboundGroup> m_pending;
    bool m_hasPending = false;
    QTimer m_timer;
    QElapsedTimer m_sinceApply;
    std::chrono::milliseconds m_frame{16};
};

} // namespace wendrake
