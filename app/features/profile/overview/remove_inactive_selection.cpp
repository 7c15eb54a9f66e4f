/*
 * Holds the dialog's rows and the set of chosen ids. setRows resets the choice to every row,
 * setChosen flips one id, and chosen reads the set back in row order.
 */
#include "remove_inactive_selection.h"

#include <QVariantMap>

namespace wendrake {

namespace {

QString rowId(const QVariant &row)
{
    return row.toMap().value(QStringLiteral("id")).toString();
}

} // namespace

void RemoveInactiveSelection::setRows(const QVariantList &rows)
{
    m_rows = rows;
    m_chosen.clear();
    for (const QVariant &row : rows)
        m_chosen.insert(rowId(row));
    emit changed();
}

QStringList RemoveInactiveSelection::chosen() const
{
    QStringList out;
    // Walking m_rows rather than the set keeps the rows' order, and an id that appears in two rows
    // is listed once.
    for (const QVariant &row : m_rows)
        if (const QString id = rowId(row); m_chosen.contains(id) && !out.contains(id))
            out << id;
    return out;
}

void RemoveInactiveSelection::setChosen(const QString &id, bool chosen)
{
    // Setting an id to the state it already has returns without emitting changed.
    if (chosen == m_chosen.contains(id))
        return;
    QSet<QString> next = m_chosen;
    if (chosen)
        next.insert(id);
    else
        next.remove(id);
    m_chosen = std::move(next);
    emit changed();
}

} // namespace wendrake
