#pragma once

#include "features/proxy/overview/outbound_list_model.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace wendrake {

// The proxies page as one list of lines over the group's outbounds: grid lines of awake
// outbounds, the keep-top footer (above them while the core picks), the resting header and the
// resting grid lines, and the closing space. Lines change by inserts, removes and dataChanged.
class ProxyGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OutboundListModel *source READ source WRITE setSource NOTIFY sourceChanged)
    // Whole 420-pixel columns of the width, at least one.
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY columnsChanged)
    Q_PROPERTY(int columns READ columns NOTIFY columnsChanged)
    Q_PROPERTY(bool showResting READ showResting WRITE setShowResting NOTIFY mappingChanged)
    Q_PROPERTY(int awakeForFooter READ awakeForFooter NOTIFY mappingChanged)
    Q_PROPERTY(int restingCount READ restingCount NOTIFY mappingChanged)
    Q_PROPERTY(int speedTestCount READ speedTestCount NOTIFY mappingChanged)
public:
    enum Role { KindRole = Qt::UserRole + 1, SectionRole, FirstRole, CountRole };
    enum Section { awake = 0, resting = 1 };

    explicit ProxyGridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    OutboundListModel *source() const { return m_source; }
    void setSource(OutboundListModel *source);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    int columns() const { return m_columns; }
    bool showResting() const { return m_showResting; }
    void setShowResting(bool show);
    int awakeForFooter() const { return m_partition->awakeForFooter; }
    int restingCount() const { return int(m_partition->resting.size()); }
    int speedTestCount() const { return m_partition->speedTestCount; }

    // The source row of a cell, -1 when there is none.
    Q_INVOKABLE int sourceRow(int section, int position) const;
    static int columnsFor(qreal width);
    // The kinds of the lines, for tests.
    QStringList kinds() const;

    // Splits the source again now (the page does it after every diff of the source).
    void remap();
    // Whether the source row changed in the diff being told by cellsChanged.
    bool touched(int sourceRow) const
    {
        return sourceRow >= 0 && size_t(sourceRow) < m_touched.size() && m_touched[size_t(sourceRow)];
    }

signals:
    void sourceChanged();
    void columnsChanged();
    // Every cell may show another outbound: read it again.
    void mappingChanged();
    // The lines stayed; the cells whose row is touched read it again.
    void cellsChanged();

private:
    struct Line {
        // One of the kind names below: compared by address.
        const char *kind = nullptr;
        int section = 0;
        int first = 0;
        int count = 0;
        bool operator==(const Line &) const = default;
    };
    void onSourceGroup();
    std::vector<Line> layout() const;
    void applyLines(std::vector<Line> lines);

    QPointer<OutboundListModel> m_source;
    qreal m_width = 0;
    int m_columns = 1;
    bool m_showResting = true;
    // Never null.
    std::shared_ptr<const GroupPartition> m_partition;
    bool m_picking = false;
    std::vector<Line> m_lines;
    // The source rows changed since its last diff was told.
    std::vector<char> m_touched;
};

} // namespace wendrake
