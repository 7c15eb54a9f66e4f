/*
 * Holds a view model's provider container as a QML-settable property and calls containerSet when
 * it changes.
 */
#include "container_model.h"

#include "core/provider/provider.h"

namespace wendrake {

QObject *ContainerModel::container() const
{
    return m_container.data();
}

void ContainerModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    // A non-container object counts as none; the same container again changes nothing and emits
    // nothing.
    if (typed == m_container)
        return;
    m_container = typed;
    containerSet();
    emit containerChanged();
}

} // namespace wendrake
