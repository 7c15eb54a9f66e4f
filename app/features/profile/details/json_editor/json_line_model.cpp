/*
 * The text view's lines as a list model: each row is one line without its line break, and there is
 * always at least one row. Edits arrive by row and column through setLine, replace, breakLine and
 * joinWithPrevious, and each emits edited once it has changed the rows; replace reports where the
 * caret lands. The longest line's length drives the view's width: setLines recomputes it, the
 * other edits only raise it.
 */
#include "features/profile/details/json_editor/json_line_model.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace wendrake {

JsonLineModel::JsonLineModel(QObject *parent) : QAbstractListModel(parent), m_lines{QString()} {}

int JsonLineModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

QVariant JsonLineModel::data(const QModelIndex &index, int role) const
{
    if (role != LineRole || !index.isValid() || !valid(index.row()))
        return {};
    return m_lines.at(index.row());
}

QHash<int, QByteArray> JsonLineModel::roleNames() const { return {{LineRole, "line"}}; }

// A trailing carriage return is dropped from each piece, so "a\r\nb" gives "a" and "b"; an empty
// text gives one empty line.
QStringList JsonLineModel::split(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

void JsonLineModel::setLines(QStringList lines)
{
    // Keeps the at-least-one-row rule that the constructor starts with.
    if (lines.isEmpty())
        lines.append(QString());
    beginResetModel();
    m_lines = std::move(lines);
    qsizetype longest = 0;
    for (const QString &line : std::as_const(m_lines))
        longest = std::max(longest, line.size());
    endResetModel();
    if (int(longest) != m_longest) {
        m_longest = int(longest);
        emit longestLineChanged();
    }
}

// Only grows: a view a little wider than its text after a deletion costs nothing, a scan of every
// line at each keystroke would.
void JsonLineModel::noteLength(qsizetype length)
{
    if (int(length) <= m_longest)
        return;
    m_longest = int(length);
    emit longestLineChanged();
}

void JsonLineModel::setLine(int row, const QString &text)
{
    if (!valid(row) || m_lines.at(row) == text)
        return;
    m_lines[row] = text;
    noteLength(text.size());
    emit dataChanged(index(row), index(row));
    emit edited();
}

// The new line repeats the current line's leading blanks and tabs, counted only up to the cursor:
// breaking "    x" at column 2 leaves "  " and makes "  x", and 2 is returned as the caret column.
int JsonLineModel::breakLine(int row, int from, int to)
{
    if (!valid(row))
        return -1;
    const QString &line = m_lines.at(row);
    qsizetype indent = 0;
    const qsizetype limit = std::clamp<qsizetype>(from, 0, line.size());
    while (indent < limit && (line.at(indent) == u' ' || line.at(indent) == u'\t'))
        ++indent;
    return replace(row, from, to, u'\n' + line.left(indent)).x();
}

int JsonLineModel::joinWithPrevious(int row)
{
    if (!valid(row) || row == 0)
        return -1;
    // The previous line's old length is where the two lines meet, so it is returned as the caret
    // column.
    const int column = int(m_lines.at(row - 1).size());
    m_lines[row - 1] += m_lines.at(row);
    noteLength(m_lines.at(row - 1).size());
    emit dataChanged(index(row - 1), index(row - 1));
    beginRemoveRows({}, row, row);
    m_lines.removeAt(row);
    endRemoveRows();
    emit edited();
    return column;
}

QPoint JsonLineModel::replace(int row, int from, int to, const QString &text)
{
    // On a bad row nothing changes; the caret goes to column 0 of the row clamped into range.
    if (!valid(row))
        return {0, std::clamp(row, 0, int(m_lines.size()) - 1)};
    const QString &line = m_lines.at(row);
    const qsizetype start = std::clamp<qsizetype>(std::min(from, to), 0, line.size());
    const qsizetype end = std::clamp<qsizetype>(std::max(from, to), 0, line.size());
    // An empty text over an empty range changes nothing and emits no edited.
    if (text.isEmpty() && start == end)
        return {int(start), row};
    const QString before = line.left(start);
    const QString after = line.mid(end);
    QStringList parts = split(text);
    const int added = int(parts.size()) - 1;
    // Without a break the caret follows the inserted text; otherwise it is the length of the last
    // inserted piece, taken before the line's rest is appended. Replacing columns 2–4 of "abcdef"
    // with "X\nYZ" gives "abX" and "YZef" and returns (2, row + 1).
    const int endColumn = int(added == 0 ? before.size() + parts.front().size() : parts.back().size());
    parts.front().prepend(before);
    parts.back().append(after);
    for (const QString &part : std::as_const(parts))
        noteLength(part.size());
    m_lines[row] = parts.front();
    emit dataChanged(index(row), index(row));
    if (added > 0) {
        beginInsertRows({}, row + 1, row + added);
        // Empty rows are inserted first, then the pieces after the first are moved into them.
        m_lines.insert(row + 1, added, QString());
        std::move(parts.begin() + 1, parts.end(), m_lines.begin() + row + 1);
        endInsertRows();
    }
    emit edited();
    return {endColumn, row + added};
}

QPoint JsonLineModel::paste(int row, int from, int to)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // Without a clipboard the text is empty, so the selected range is only deleted.
    return replace(row, from, to, clipboard ? clipboard->text() : QString());
}

} // namespace wendrake
