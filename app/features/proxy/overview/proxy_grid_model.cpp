/*
 * Turns the source's group into the flat list of lines the proxies page shows. remap takes the
 * group's split into awake and resting source rows (the source's own partition when it brought
 * one, else partitionOf), layout cuts each section into lines of at most m_columns cells, and
 * applyLines brings m_lines to the new list with as few model signals as it can. setWidth and
 * setShowResting lay out again on the same partition. onSourceGroup runs after each diff of the
 * source and either remaps or, when the lines are kept, only emits cellsChanged for the rows the
 * dataChanged handler marked in m_touched.
 */
#include "features/proxy/overview/proxy_grid_model.h"

#include <algorithm>

namespace wendrake {

namespace {

// Line's defaulted == compares these pointers, not the text, so every line must take its kind from
// these constants; an equal string from anywhere else would never match.
constexpr const char *kAwake = "awake";
constexpr const char *kResting = "resting";
constexpr const char *kFooter = "footer";
constexpr const char *kGap = "gap";
constexpr const char *kRestingHeader = "restingHeader";
constexpr const char *kEnd = "end";

// One shared empty partition, so m_partition is never null even with no source or group, and
// readers such as restingCount can dereference it without a check.
const std::shared_ptr<const GroupPartition> &noPartition()
{
    static const auto none = std::make_shared<const GroupPartition>();
    return none;
}

} // namespace

// No source is set yet, so layout gives no lines and this applyLines changes nothing; it only
// keeps m_lines in step with layout from the start.
ProxyGridModel::ProxyGridModel(QObject *parent) : QAbstractListModel(parent), m_partition(noPartition())
{
    applyLines(layout());
}

int ProxyGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ProxyGridModel::data(const QModelIndex &index, int role) const
{
    // Rows past the current lines answer an empty QVariant, as do unknown roles.
    if (!index.isValid() || size_t(index.row()) >= m_lines.size())
        return {};
    const Line &line = m_lines[size_t(index.row())];
    switch (role) {
    case KindRole:
        return QString::fromLatin1(line.kind);
    case SectionRole:
        return line.section;
    case FirstRole:
        return line.first;
    case CountRole:
        return line.count;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProxyGridModel::roleNames() const
{
    return {{KindRole, "kind"}, {SectionRole, "section"}, {FirstRole, "first"}, {CountRole, "count"}};
}

void ProxyGridModel::setSource(OutboundListModel *source)
{
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        // Every diff of the source ends with groupChanged.
        connect(m_source, &OutboundListModel::groupChanged, this, &ProxyGridModel::onSourceGroup);
        // Marks every source row in the changed range; when the vector's size differs from the
        // source's count it is first reset to that count, dropping marks made for another size.
        // E.g. rows 3..5 changed in a 10-row source set m_touched[3..5] to 1, and a row of -1 is
        // clamped to 0.
        connect(m_source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            if (m_touched.size() != size_t(m_source->count()))
                m_touched.assign(size_t(m_source->count()), 0);
            for (int row = std::max(0, from.row()); row <= to.row() && size_t(row) < m_touched.size(); ++row)
                m_touched[size_t(row)] = 1;
        });
    }
    // remap comes after the signal so the lines follow the new source, or become empty when it is
    // null.
    emit sourceChanged();
    remap();
}

int ProxyGridModel::columnsFor(qreal width)
{
    // E.g. a width of 1000 gives int(2.38) = 2 columns; widths under 420, zero or negative still
    // give one.
    return std::max(1, int(width / 420.0));
}

void ProxyGridModel::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    const int columns = columnsFor(width);
    // The width property notifies through columnsChanged, so it is emitted even when the column
    // count stays and the lines are left alone.
    if (columns == m_columns) {
        emit columnsChanged();
        return;
    }
    m_columns = columns;
    emit columnsChanged();
    applyLines(layout());
    emit mappingChanged();
}

void ProxyGridModel::setShowResting(bool show)
{
    if (show == m_showResting)
        return;
    m_showResting = show;
    applyLines(layout());
    emit mappingChanged();
}

int ProxyGridModel::sourceRow(int section, int position) const
{
    const std::vector<int> &rows = section == resting ? m_partition->resting : m_partition->awake;
    return position >= 0 && size_t(position) < rows.size() ? rows[size_t(position)] : -1;
}

QStringList ProxyGridModel::kinds() const
{
    QStringList out;
    for (const Line &line : m_lines)
        out << QString::fromLatin1(line.kind);
    return out;
}

void ProxyGridModel::onSourceGroup()
{
    // The lines are kept only when the source says so and keep-top picking is what the last remap
    // saw; a change of picking moves the footer, which needs a full remap.
    const bool linesKept = m_source && m_source->linesKept() && m_picking == m_source->keepTopPicking();
    if (linesKept) {
        if (!m_touched.empty())
            emit cellsChanged();
    } else {
        remap();
    }
    // Cleared on both paths, so touched() answers only for the diff just told.
    m_touched.clear();
}

void ProxyGridModel::remap()
{
    // The source's rows are in its group's order. A big group comes with its partition, worked
    // out off the loop.
    const OutboundListModel *source = m_source;
    if (!source || !source->group())
        m_partition = noPartition();
    else if (source->partition())
        m_partition = source->partition();
    else
        m_partition = std::make_shared<const GroupPartition>(partitionOf(*source->group()));
    // Remembered for onSourceGroup, which compares it with the source's picking to decide whether
    // the footer must move.
    m_picking = source && source->keepTopPicking();
    applyLines(layout());
    emit mappingChanged();
}

std::vector<ProxyGridModel::Line> ProxyGridModel::layout() const
{
    std::vector<Line> lines;
    if (!m_source || !m_source->hasGroup())
        return lines;
    // One line per run of m_columns cells; e.g. 7 outbounds in 3 columns give lines (first 0,
    // count 3), (3, 3) and (6, 1).
    const auto grid = [&](const char *kind, int section, int total) {
        for (int first = 0; first < total; first += m_columns)
            lines.push_back(Line{kind, section, first, std::min(m_columns, total - first)});
    };
    const int awakeCount = int(m_partition->awake.size());
    const int restingCount = int(m_partition->resting.size());
    lines.reserve(size_t((awakeCount + restingCount) / m_columns + 6));
    // While the core picks, the footer and a gap come before the awake grid; otherwise the footer
    // follows it.
    if (m_picking) {
        lines.push_back(Line{kFooter, awake, 0, 0});
        lines.push_back(Line{kGap, awake, 0, 0});
        grid(kAwake, awake, awakeCount);
    } else {
        grid(kAwake, awake, awakeCount);
        lines.push_back(Line{kFooter, awake, 0, 0});
    }
    // The resting header carries the resting count and shows even when the resting grid is hidden;
    // the end line is always last.
    if (restingCount > 0) {
        lines.push_back(Line{kRestingHeader, resting, 0, restingCount});
        if (m_showResting)
            grid(kResting, resting, restingCount);
    }
    lines.push_back(Line{kEnd, resting, 0, 0});
    return lines;
}

void ProxyGridModel::applyLines(std::vector<Line> lines)
{
    // The same lines at both ends stay; the middle is removed and inserted anew, and lines of
    // the same kind in the middle are changed in place.
    size_t head = 0;
    while (head < lines.size() && head < m_lines.size() && lines[head] == m_lines[head])
        ++head;
    size_t tail = 0;
    // The tail stops where the head ended on either list, so prefix and suffix never overlap. E.g.
    // old [footer, a0, a1, end] and new [footer, a0, a1, a2, end] give head 3 and tail 1, an old
    // middle of 0 and a new middle of 1, so one row is inserted at 3.
    while (tail < lines.size() - head && tail < m_lines.size() - head &&
           lines[lines.size() - 1 - tail] == m_lines[m_lines.size() - 1 - tail])
        ++tail;
    const size_t oldMiddle = m_lines.size() - head - tail;
    const size_t newMiddle = lines.size() - head - tail;
    const size_t common = std::min(oldMiddle, newMiddle);
    // The part both middles share is overwritten whatever its kind and told as one dataChanged
    // range; only the surplus is removed or inserted, so views keep their delegates for the
    // overwritten rows.
    for (size_t i = 0; i < common; ++i)
        m_lines[head + i] = lines[head + i];
    if (common > 0)
        emit dataChanged(index(int(head)), index(int(head + common - 1)));
    if (oldMiddle > newMiddle) {
        beginRemoveRows({}, int(head + common), int(head + oldMiddle - 1));
        m_lines.erase(m_lines.begin() + qsizetype(head + common), m_lines.begin() + qsizetype(head + oldMiddle));
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        beginInsertRows({}, int(head + common), int(head + newMiddle - 1));
        m_lines.insert(m_lines.begin() + qsizetype(head + common), lines.begin() + qsizetype(head + common),
                       lines.begin() + qsizetype(head + newMiddle));
        endInsertRows();
    }
}

} // namespace wendrake
