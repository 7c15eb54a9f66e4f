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

// What changed from one group to the next, worked out away from the event loop. When `next` holds
// the same tags in the same order as `base`, `changedRows` lists (ascending) the places whose
// outbound differs in anything a row shows, selection included; a list model showing `base` then
// touches only those rows. When `next` holds the same tags, each once, in another order (a list
// sorted by delay after a test), `movedFrom` gives each of next's places the place its outbound
// had in `base`, and `changedRows` lists next's places as before: the model moves its rows
// without matching tags.
// A group's outbounds split as the page shows them: the places of the awake and of the resting
// ones, how many awake ones the footer counts (not the automatic "lowest" and "balance") and how
// many can take a speed test (not groups).
struct GroupPartition {
    std::vector<int> awake, resting;
    int awakeForFooter = 0;
    int speedTestCount = 0;
};
GroupPartition partitionOf(const qcore::OutboundGroup &group);

struct GroupChanges {
    std::shared_ptr<const qcore::OutboundGroup> base;
    bool sameTags = false;
    std::vector<int> movedFrom;
    std::vector<int> changedRows;
    // A changed row starts or stops resting or being a group.
    bool linesChange = false;
    // The next group's partition (always given by changesBetween).
    std::shared_ptr<const GroupPartition> partition;
};
GroupChanges changesBetween(const std::shared_ptr<const qcore::OutboundGroup> &base, const qcore::OutboundGroup &next);

// Lets go of a group on a pool thread: freeing tens of thousands of messages takes longer than a
// frame.
void releaseAside(std::shared_ptr<const qcore::OutboundGroup> group);

// The outbounds of one group for a list view, keyed by tag. Each new group becomes a diff
// (removes, moves, inserts and dataChanged for the roles that changed), never a reset, applied at
// most once per frame; given the changes from the group shown, only the rows that changed are
// read (many of them lazily, see markStale). Per tag it keeps the row state and whether a fresh
// address was known before the last change, which a recycled delegate cannot remember.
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
    // `changes` are used when they were found against the group shown then.
    void setGroup(std::shared_ptr<const qcore::OutboundGroup> group, GroupChanges changes = {});
    // Runs the waiting diff now.
    void applyPending();
    // The same for one group at once (tests and measurements).
    void apply(const std::shared_ptr<const qcore::OutboundGroup> &group, GroupChanges changes = {});
    // The last diff kept every row in its place and changed no row's resting or group flag, so
    // views that split the rows by those need not split them again.
    bool linesKept() const { return m_linesKept; }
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
    // The group shown now (after the last diff).
    const std::shared_ptr<const qcore::OutboundGroup> &group() const { return m_group; }
    // The shown group's partition if it came with the group, else null.
    const std::shared_ptr<const GroupPartition> &partition() const { return m_partition; }

signals:
    void groupChanged();
    void countChanged();

private:
    struct Row;
    using RowPtr = std::unique_ptr<Row>;

    Row *claim(std::string_view key, int target);
    void removeUnclaimed();
    // Moves the rows to their places in the new group, `target` by row.
    void reorderKept(std::vector<int> target);
    void insertNew(const qcore::OutboundGroup &group, const std::vector<Row *> &matched,
                   std::vector<std::string> &newKeys);
    // Reads the given rows again (all when null) and tells what changed in runs.
    void refreshData(const qcore::OutboundGroup &group, const std::vector<int> *rows);
    bool applyChanges(const std::shared_ptr<const qcore::OutboundGroup> &group, const GroupChanges &changes);
    // Many changed rows are told at once and read later: each when a view asks for it, the rest
    // a slice at a time on the loop's idle turns and all before the next diff.
    void markStale(const qcore::OutboundGroup &group, const std::vector<int> &rows);
    void readStale(size_t row) const;
    void readStaleSlice();
    void readAllStale();
    void show(const std::shared_ptr<const qcore::OutboundGroup> &group, int before);

    std::vector<RowPtr> m_rows;
    // Views into the rows' own keys, which live as long as the rows.
    std::unordered_map<std::string_view, Row *> m_byKey;
    quint64 m_epoch = 0;
    std::shared_ptr<const qcore::OutboundGroup> m_group;
    std::shared_ptr<const GroupPartition> m_partition;
    std::shared_ptr<const qcore::OutboundGroup> m_pending;
    GroupChanges m_pendingChanges;
    bool m_hasPending = false;
    bool m_linesKept = false;
    QTimer m_timer;
    // Rows changed in m_reading (the group shown) and not read yet, by place.
    mutable std::vector<char> m_stale;
    mutable size_t m_staleCount = 0;
    size_t m_staleFrom = 0;
    const qcore::OutboundGroup *m_reading = nullptr;
    QTimer m_staleTimer;
    QElapsedTimer m_sinceApply;
    std::chrono::milliseconds m_frame{16};
};

} // namespace wendrake
