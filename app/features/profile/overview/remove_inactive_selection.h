#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// The remove-inactive dialog's choice: every row chosen at first; the answer keeps the rows' order
// whatever the order of the clicks.
class RemoveInactiveSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {id, name, reason} per row.
    Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY changed)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    using QObject::QObject;

    QVariantList rows() const { return m_rows; }
    void setRows(const QVariantList &rows);
    QStringList chosen() const;
    int count() const { return static_cast<int>(m_chosen.size()); }

    Q_INVOKABLE bool isChosen(const QString &id) const { return m_chosen.contains(id); }
    Q_INVOKABLE void setChosen(const QString &id, bool chosen);

signals:
    void changed();

private:
    QVariantList m_rows;
    QSet<QString> m_chosen;
};

} // namespace wendrake
