/*
 * Answers the window-closing dialog from QML. Each answer runs detached: with the remember flag it
 * first stores and awaits the chosen action in the preferences, then closing exits through the
 * window notifier, while hiding closes the dialog and hides the window. The notifier is looked up
 * through the container only when its provider has a value.
 */
#include "window_closing_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/preferences/general_preferences.h"
#include "features/window/notifier/window_notifier.h"

namespace wendrake {

namespace {

std::shared_ptr<WindowNotifier> windowOf(ProviderContainer *container)
{
    // Gives null without a container, or while the provider's value is not ready or has failed.
    if (!container)
        return nullptr;
    const AsyncValue<WindowNotifierHandle> state = container->read(windowNotifierProvider);
    return state.value() ? state.value()->notifier : nullptr;
}

QCoro::Task<void> remember(QPointer<ProviderContainer> container, ActionsAtClosing action)
{
    if (container)
        co_await container->read(Preferences::actionAtClose)->update(action);
}

QCoro::Task<void> closeAnswer(QPointer<ProviderContainer> container, bool keep)
{
    // The dialog is not closed here; the exit takes it away with the program.
    if (keep)
        co_await remember(container, ActionsAtClosing::exit);
    if (const auto window = windowOf(container))
        co_await window->exit();
}

QCoro::Task<void> hideAnswer(QPointer<WindowClosingModel> model, QPointer<ProviderContainer> container, bool keep)
{
    if (keep)
        co_await remember(container, ActionsAtClosing::hide);
    // The model may be destroyed while the preference is written, so it is checked first.
    if (model)
        emit model->closeDialog();
    if (const auto window = windowOf(container))
        window->hide();
}

} // namespace

WindowClosingModel::WindowClosingModel(QObject *parent) : QObject(parent) {}

QObject *WindowClosingModel::container() const
{
    return m_container;
}

void WindowClosingModel::setContainer(QObject *container)
{
    // Objects that are not a ProviderContainer become null, and containerChanged is emitted only
    // when the pointer actually changes.
    auto *providers = qobject_cast<ProviderContainer *>(container);
    if (providers == m_container)
        return;
    m_container = providers;
    emit containerChanged();
}

void WindowClosingModel::close(bool keep)
{
    launchDetached(closeAnswer(m_container, keep));
}

void WindowClosingModel::hide(bool keep)
{
    launchDetached(hideAnswer(QPointer<WindowClosingModel>(this), m_container, keep));
}

} // namespace wendrake
