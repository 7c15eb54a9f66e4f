#pragma once

#include "core/provider/provider.h"
#include "features/profile/notifier/profiles_sort_notifier.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// The rows of the profile sort dialog: the update time, then the name; the current key marked
// with its direction. A tap on the current key flips the direction, on the other changes the key.
class SortProfilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    // {key, label, symbol, selected, direction} per row.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit SortProfilesModel(QObject *parent = nullptr);

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    QVariantList rows() const;

    Q_INVOKABLE void tap(int row);

signals:
    void containerChanged();
    void rowsChanged();

private:
    QPointer<ProviderContainer> m_container;
    Subscription m_keep;
    std::shared_ptr<ProfilesSortNotifier> m_sort;
};

} // namespace wendrake
