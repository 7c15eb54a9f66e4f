/*
 * Backs the share dialog. `setLoader` starts `load` once. `load` awaits the `DeferredText`, then
 * hands the text to a worker thread that strips inbound credentials, measures the size and, when a
 * QR is wanted, compacts it. The results land in `m_config`, `m_sizeText` and `m_compact` together
 * with status "loaded", and one `changed` signal tells the views; a failed load sets "failed"
 * instead. `copyConfig` and `saveTo` act only on loaded text, and toasts go through the container,
 * so no toast appears until a container is set.
 */
#include "share_profile_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/deferred_text.h"
#include "core/localization/l10n.h"
#include "core/localization/translations.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/provider/provider.h"
#include "share_config.h"

#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {

namespace {

// What the worker makes of a loaded configuration.
struct PreparedConfig {
    QString text;
    QString size;
    QString compact;
};

// Runs on a worker thread, so it touches only its arguments and helpers that take plain strings.
// The size is measured after stripping, so it matches the text that is copied or saved.
PreparedConfig prepare(const QString &loaded, bool compact)
{
    PreparedConfig out;
    out.text = withoutInboundCredentials(loaded);
    out.size = formatConfigSize(out.text);
    if (compact)
        out.compact = compactConfigForQr(out.text).value_or(QString());
    return out;
}

Logger &shareLog()
{
    return appLogger(QStringLiteral("ShareProfileDialog"));
}

} // namespace

ShareProfileModel::ShareProfileModel(QObject *parent) : QObject(parent) {}

QObject *ShareProfileModel::container() const
{
    return m_container.data();
}

void ShareProfileModel::setContainer(QObject *container)
{
    // `qobject_cast` yields null for any other type, so a wrong object clears the container just
    // as null would.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    emit containerChanged();
}

QObject *ShareProfileModel::loader() const
{
    return m_loader.data();
}

void ShareProfileModel::setLoader(QObject *loader)
{
    auto *typed = qobject_cast<DeferredText *>(loader);
    // `m_started` makes loading one-shot. A null or wrong-typed loader returns before setting it,
    // so it does not use up the single start.
    if (m_started || !typed)
        return;
    m_started = true;
    m_loader = typed;
    emit loaderChanged();
    // The coroutine gets guarded pointers instead of `this`, because the model or the loader may
    // be destroyed while it waits.
    launchDetached(load(QPointer<ShareProfileModel>(this), m_loader));
}

void ShareProfileModel::setShowConfigQr(bool show)
{
    if (show == m_showConfigQr)
        return;
    m_showConfigQr = show;
    emit changed();
}

void ShareProfileModel::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

bool ShareProfileModel::tooLargeToCopy() const
{
    // The length is counted in UTF-16 code units against 4 * 1024 * 1024 = 4194304. Text still
    // loading or failed is never "too large", because its `m_config` is empty.
    return m_status == QLatin1String("loaded") && m_config.size() > kMaxClipboardConfigLength;
}

QString ShareProfileModel::configQr() const
{
    return m_showConfigQr && m_status == QLatin1String("loaded") ? m_compact : QString();
}

QString ShareProfileModel::fileName() const
{
    return configFileName(m_name);
}

QCoro::Task<void> ShareProfileModel::load(QPointer<ShareProfileModel> self, QPointer<DeferredText> loader)
{
    if (!loader)
        co_return;
    const std::expected<QString, QString> loaded = co_await loader->load();
    // The dialog may close while the loader runs, so `self` is checked after every await before
    // any member is touched.
    if (!self)
        co_return;
    if (!loaded) {
        shareLog().warning(QStringLiteral("the configuration could not be built"), loaded.error());
        self->m_status = QStringLiteral("failed");
        emit self->changed();
        co_return;
    }
    // A large configuration is parsed and measured off the event loop.
    const bool compact = self->m_showConfigQr;
    const PreparedConfig prepared = co_await QtConcurrent::run(prepare, *loaded, compact);
    if (!self)
        co_return;
    // All four fields are set before the single `changed`, so a view never sees "loaded" beside an
    // old size or QR value.
    self->m_config = prepared.text;
    self->m_sizeText = prepared.size;
    self->m_compact = prepared.compact;
    self->m_status = QStringLiteral("loaded");
    emit self->changed();
}

void ShareProfileModel::showToast(const QString &kind, const QString &key) const
{
    if (!m_container)
        return;
    // The key is translated on each call, so the toast uses the language in force at that moment.
    const QString message = L10n::instance()->translations().text(key);
    const auto toasts = m_container->read(inAppNotificationControllerProvider);
    if (kind == QLatin1String("success"))
        toasts->showSuccessToast(message);
    else if (kind == QLatin1String("error"))
        toasts->showErrorToast(message);
    else
        toasts->showInfoToast(message);
}

bool ShareProfileModel::copyConfig()
{
    if (!canCopy())
        return false;
    // The clipboard can still refuse text that is under the length limit. That failure is reported
    // to the user with the same too-large note.
    if (copyTextToClipboard(m_config))
        return true;
    showToast(QStringLiteral("info"), QStringLiteral("common.msg.export.clipboard.contentTooLarge"));
    return false;
}

bool ShareProfileModel::copyText(const QString &text) const
{
    return copyTextToClipboard(text);
}

bool ShareProfileModel::saveTo(const QUrl &file)
{
    if (m_status != QLatin1String("loaded"))
        return false;
    // A URL that is not a local file is passed on as its string, and `QSaveFile` treats that
    // string as a path.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    // `QSaveFile` writes to a temporary file and replaces the target only on `commit`, so the old
    // file stays until the whole text is written.
    QSaveFile out(path);
    bool written = out.open(QIODevice::WriteOnly);
    if (written) {
        const QByteArray bytes = m_config.toUtf8();
        // A short write counts as a failure, the same as an error.
        written = out.write(bytes) == bytes.size();
    }
    // Nothing half-written is left behind: an unfinished save file is discarded.
    written = written && out.commit();
    if (!written) {
        // If open or write failed, the `&&` skipped `commit`. `cancelWriting` makes sure the
        // temporary file is dropped instead of replacing the target.
        out.cancelWriting();
        shareLog().warning(QStringLiteral("could not save the configuration"), out.errorString());
    }
    showToast(written ? QStringLiteral("success") : QStringLiteral("error"),
              written ? QStringLiteral("common.msg.export.file.success") : QStringLiteral("common.msg.export.file.failure"));
    return written;
}

} // namespace wendrake
