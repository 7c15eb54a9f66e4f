/*
 * Gives the QML first-run page its Start action: start marks the model as starting, then a
 * detached coroutine stores the introduction-completed preference and clears the flag afterwards,
 * but only if the model still exists.
 */
#include "intro_page_model.h"

#include "core/preferences/general_preferences.h"

namespace wendrake {

void IntroPageModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    emit containerChanged();
}

void IntroPageModel::start()
{
    if (m_starting || !m_container)
        return;
    m_starting = true;
    emit startingChanged();
    complete(QPointer<IntroPageModel>(this), m_container);
}

QCoro::Task<void> IntroPageModel::complete(QPointer<IntroPageModel> self, QPointer<ProviderContainer> container)
{
    auto preference = container->read(Preferences::introCompleted);
    co_await preference->update(true);
    // The model may be destroyed while the preference is written; the guarded pointer is then null
    // and the flag is left alone.
    if (self) {
        self->m_starting = false;
        emit self->startingChanged();
    }
}

} // namespace wendrake
