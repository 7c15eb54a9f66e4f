/*
 * Backs the QML database prompt and runs it. askWipeDb builds the prompt component and hands it a
 * DbPromptController whose texts are chosen by the failure kind. It then hides the window's other
 * content and suspends until the controller emits wipeConfirmed. The controller copies the error
 * text, launches the release page without waiting on the caller, and accepts only the first
 * confirmation. The release URL comes from a build define unless a static override is set.
 */
#include "core/db/db_prompt_controller.h"

#include "core/localization/translations.h"
#include "utils/uri_utils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>

#include <QCoro/QCoroSignal>

#include <coroutine>
#include <memory>

#ifndef WENDRAKE_LATEST_RELEASE_URL
// With no URL given to the build the default is empty, so latestReleaseUrl() returns an empty QUrl
// unless an override was set.
#define WENDRAKE_LATEST_RELEASE_URL ""
#endif

namespace wendrake {

namespace {

Logger &promptLogger()
{
    return appLogger(QStringLiteral("DbPromptController"));
}

// Opens the page and logs what the launcher did; the prompt stays either way.
QCoro::Task<void> launchReleasePage(QUrl url)
{
    // Only a failed launch is logged; nothing is reported back to the prompt.
    const bool opened = co_await UriUtils::tryLaunch(url);
    if (!opened)
        promptLogger().warning(QStringLiteral("could not open the release page [%1]").arg(url.toString()));
}

} // namespace

// m_kind is declared first, so it is set before the body, where broken() reads it.
DbPromptController::DbPromptController(const Translations &t, AppLocale locale, const DbError &error, QObject *parent)
    : QObject(parent), m_kind(dbFailureKind(error)), m_errorText(error.toString()), m_cancel(t.common.cancel()),
      m_rightToLeft(toolkitLocale(locale).textDirection() == Qt::RightToLeft)
{
    // A broken database gets a copy-error label and no download label; a newer one gets a download
    // label and no copy label, so the unused label stays empty.
    if (broken()) {
        m_title = t.dialogs.dbBroken.title();
        m_message = t.dialogs.dbBroken.msg();
        m_copyError = t.dialogs.dbBroken.copyError();
        m_wipe = t.dialogs.dbBroken.wipeData();
        m_confirmText = t.dialogs.dbBroken.wipeConfirm();
    } else {
        m_title = t.dialogs.dbNewerThanApp.title();
        m_message = t.dialogs.dbNewerThanApp.msg();
        m_wipe = t.dialogs.dbNewerThanApp.deleteData();
        m_downloadLatest = t.dialogs.dbNewerThanApp.downloadLatest();
        m_confirmText = t.dialogs.dbNewerThanApp.deleteConfirm();
    }
}

void DbPromptController::copyError()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_errorText);
}

void DbPromptController::downloadLatest()
{
    auto launching = launchReleasePage(latestReleaseUrl());
}

void DbPromptController::confirmWipe()
{
    // Repeated calls from QML stop here, so wipeConfirmed is emitted at most once per controller.
    if (m_confirmed)
        return;
    m_confirmed = true;
    emit wipeConfirmed();
}

namespace {
QUrl &releaseUrlOverride()
{
    static QUrl url;
    return url;
}
} // namespace

QUrl DbPromptController::latestReleaseUrl()
{
    // An empty override counts as none, so setLatestReleaseUrl(QUrl()) falls back to the build
    // setting.
    if (!releaseUrlOverride().isEmpty())
        return releaseUrlOverride();
    return QUrl(QStringLiteral(WENDRAKE_LATEST_RELEASE_URL));
}

void DbPromptController::setLatestReleaseUrl(const QUrl &url)
{
    releaseUrlOverride() = url;
}

QCoro::Task<void> askWipeDb(QQmlEngine &engine, QQuickWindow *window, AppLocale locale,
                            const Translations &translations, DbError error)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/core/db/DatabasePrompt.qml")));
    // The controller starts without a parent: it is deleted on the failure path below, or
    // reparented to the prompt once the prompt exists.
    auto *controller = new DbPromptController(translations, locale, error);
    // beginCreate lets the controller property and parent item be set before completeCreate
    // finishes the component.
    QObject *made = component.beginCreate(engine.rootContext());
    auto *prompt = qobject_cast<QQuickItem *>(made);
    if (!prompt) {
        delete made;
        delete controller;
        promptLogger().error(QStringLiteral("the database prompt could not be made"), component.errorString());
        // Without a prompt nobody can confirm; start-up waits, as it would for an undecided user.
        std::suspend_always never;
        // Never resuming keeps the task from completing, so the caller never goes on to the wipe.
        co_await never;
    }
    controller->setParent(prompt);
    prompt->setParent(window->contentItem());
    prompt->setObjectName(QStringLiteral("databasePrompt"));
    prompt->setProperty("controller", QVariant::fromValue(controller));
    QQuickItem *content = window->contentItem();
    // The overlay carries the prompt's own dialog.
    for (QQuickItem *child : content->childItems())
        if (!child->inherits("QQuickOverlay"))
            child->setVisible(false);
    // The prompt becomes a child item only after the hiding loop, so it is not hidden itself.
    prompt->setParentItem(content);
    component.completeCreate();

    window->show();
    window->raise();
    window->requestActivate();

    // The QPointer turns null if the prompt, and with it its child controller, is destroyed while
    // waiting.
    QPointer<DbPromptController> guard(controller);
    // A confirmation made during completeCreate or show has already emitted the signal, so the
    // flag is checked before waiting for it.
    if (!controller->confirmed()) {
        // A timeout of -1 means the wait has no limit.
        auto confirmed = qCoro(controller, &DbPromptController::wipeConfirmed, std::chrono::milliseconds{-1});
        co_await confirmed;
    }
    // A prompt destroyed before the confirmation (the window went) does not count as one.
    if (!guard || !guard->confirmed()) {
        std::suspend_always never;
        co_await never;
    }
}

} // namespace wendrake
