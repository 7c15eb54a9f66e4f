/*
 * Watches the core options built from the preferences and, while the service runs, applies each
 * real change to the core: a reconnect when TUN and router mode stay the same, and a full stop and
 * start otherwise, with at most one apply per time window. It also exports those options as
 * indented JSON to a file or the clipboard, optionally without the private keys. It imports such a
 * document back one exported option at a time, and resets every exported option. Long tasks copy
 * the container into a QPointer and stop once it is gone. Reset ends by invalidating this
 * notifier's own provider, so that step comes last.
 */
#include "features/settings/notifier/config_option_notifier.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/notification/toast_messages.h"
#include "core/platform/file_dialogs.h"
#include "core/utils/error_text.h"
#include "core/utils/text_decoding.h"
#include "features/connection/data/connection_repository.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "singbox/model/options_document.h"

#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <stdexcept>

namespace wendrake {

namespace {

// No exported document nests deeper than three levels.
constexpr int kMaxOptionsDocumentDepth = 64;

// The moment the last change was handled; it outlives the notifier's rebuilds.
struct ApplyGate {
    // Invalid until the first apply, so the first change after start is never held.
    QElapsedTimer lastHandled;
};

// Kept alive so the timestamp outlives each notifier, which is disposed and rebuilt (for example
// after a reset); a fresh notifier still respects the window the previous one opened.
const Provider<std::shared_ptr<ApplyGate>> applyGateProvider(QStringLiteral("configOptionApplyGateProvider"),
                                                             Lifetime::keepAlive,
                                                             [](Ref &) { return std::make_shared<ApplyGate>(); });

// A duration as hours, minutes, seconds and microseconds: "0:00:15.000000".
QString durationText(std::chrono::milliseconds d)
{
    // Worked: 15000 ms gives us = 15,000,000 and seconds = 15, so "0:00:15.000000"; hours are not
    // padded, so 5400 s reads "1:30:00.000000".
    const qint64 us = qint64(d.count()) * 1000;
    const qint64 seconds = us / 1'000'000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(us % 1'000'000, 6, 10, QLatin1Char('0'));
}

} // namespace

// The notifier watches this provider, so other timings rebuild the notifier with other windows and
// waits.
const Provider<ConfigOptionTimings> configOptionTimingsProvider(QStringLiteral("configOptionTimingsProvider"),
                                                                Lifetime::keepAlive,
                                                                [](Ref &) { return ConfigOptionTimings{}; });

ConfigOptionNotifier::ConfigOptionNotifier(ProviderContainer &container, ConfigOptionTimings timings)
    : m_container(&container), m_timings(timings)
{
    // Single shot: on timeout it reads the options as they are at that moment, not as they were
    // when the change came, and passes them through consider again.
    m_held.setSingleShot(true);
    connect(&m_held, &QTimer::timeout, this, [this] {
        if (m_container)
            consider(m_container->read(ConfigOptions::singboxConfigOptions));
    });
    // The first build has no previous value and is skipped, and an equal rebuild is ignored, so
    // only real changes reach consider.
    m_options = container.listen(ConfigOptions::singboxConfigOptions,
                                 [this](const auto &previous, const auto &next) {
                                     if (previous && !(*previous == next))
                                         consider(next);
                                 });
}

// ---- the change applier

void ConfigOptionNotifier::consider(const SingboxConfigOption &next)
{
    // A change made while the service is not running is dropped here, not held.
    if (!m_container || !m_container->read(serviceRunningProvider))
        return;
    // The repository keeps what the core last got; options equal to those need no apply, which
    // also absorbs a held change that was undone within the window.
    const auto repository = m_container->read(connectionRepositoryProvider);
    const auto &applied = repository->lastAppliedOptions();
    if (applied && *applied == next)
        return;
    // At most one apply per window; a change inside it is held, not lost, and the options as they
    // are when the window ends are applied then, so an import or a reset reaches the core whole.
    QElapsedTimer &last = m_container->read(applyGateProvider)->lastHandled;
    const auto window = m_timings.applyWindow;
    // Example: with a 1000 ms window and 300 ms elapsed, the timer is set to 701 ms, firing just
    // past the window's end so this check fails then; a running timer is left alone, so many
    // changes inside one window give a single apply.
    if (last.isValid() && last.elapsed() <= window.count()) {
        if (!m_held.isActive())
            m_held.start(window - std::chrono::milliseconds(last.elapsed()) + std::chrono::milliseconds(1));
        return;
    }
    // The window opens when an apply begins, not when it finishes.
    last.start();
    // With nothing applied yet this is false, so the first apply after start always takes the full
    // restart.
    const bool sameMode = applied && applied->enableTun == next.enableTun && applied->routerMode == next.routerMode;
    const auto notifier = m_container->read(connectionNotifierProvider);
    if (sameMode) {
        const auto active = m_container->read(activeProfileProvider);
        // The active profile is passed when its state holds a value, otherwise none; launched
        // detached so consider returns at once.
        launchDetached(notifier->reconnect(active.value() ? *active.value() : std::nullopt));
        return;
    }
    loggy().debug(QStringLiteral("tun or router mode changed, reconnecting"));
    // restart receives the container and timings by value and is static, so it does not need this
    // notifier to outlive it.
    launchDetached(restart(m_container, m_timings));
}

// Polls the connection state every disconnectPoll until disconnectWait has passed. True means
// stopped: a settled error, a settled Disconnected status, or the container gone. False means the
// deadline passed. A loading state never counts, even one that carries an error.
QCoro::Task<bool> ConfigOptionNotifier::waitUntilDisconnected(QPointer<ProviderContainer> container,
                                                              ConfigOptionTimings timings)
{
    QElapsedTimer waited;
    waited.start();
    while (container && waited.elapsed() < timings.disconnectWait.count()) {
        const auto notifier = container->read(connectionNotifierProvider);
        const auto &state = notifier->state();
        if (state.hasError() && !state.isLoading())
            co_return true;
        if (!state.isLoading() && state.value() && state.value()->is<ConnectionStatus::Disconnected>())
            co_return true;
        co_await QCoro::sleepFor(timings.disconnectPoll);
    }
    if (!container)
        co_return true;
    loggy()
        .warning(QStringLiteral("the core did not report disconnected within %1; connecting anyway")
                     .arg(durationText(timings.disconnectWait)));
    co_return false;
}

QCoro::Task<void> ConfigOptionNotifier::restart(QPointer<ProviderContainer> container, ConfigOptionTimings timings)
{
    const auto notifier = container->read(connectionNotifierProvider);
    // The stop runs on while the wait below watches the status: a core that never reports
    // stopped holds the restart up for the wait's time only.
    launchDetached(notifier->toggleConnection());
    const bool stopped = co_await waitUntilDisconnected(container, timings);
    // Once the container is gone during the wait, nothing is started.
    if (!container)
        co_return;
    // From the disconnected or the error state a toggle connects; past the deadline the
    // connection is started whatever the status says.
    if (stopped)
        co_await notifier->toggleConnection();
    else
        co_await notifier->startConnection();
}

// ---- export

std::string ConfigOptionNotifier::exportText(const SingboxConfigOption &options, bool excludePrivate)
{
    // Works only on the options it is given. Private members are removed by the same dotted keys
    // the export uses.
    OptionJson document = options.toJson();
    if (excludePrivate) {
        for (const QString &key : ConfigOptions::privatePreferencesKeys)
            removeOptionsMember(document, key);
    }
    // Two-space indentation. Non-ASCII text is written as UTF-8, not escaped. Invalid UTF-8 is
    // replaced instead of throwing.
    return document.dump(2, ' ', false, OptionJson::error_handler_t::replace);
}

std::optional<std::string> ConfigOptionNotifier::currentExportText(bool excludePrivate) const
{
    // Any failure building or dumping the options is logged and turns into no text; callers then
    // return false without a toast.
    try {
        if (m_container)
            return exportText(m_container->read(ConfigOptions::singboxConfigOptions), excludePrivate);
    } catch (...) {
        loggy().warning(QStringLiteral("error creating config options json"), errorText(std::current_exception()));
    }
    return std::nullopt;
}

QCoro::Task<bool> ConfigOptionNotifier::exportJsonFile(bool excludePrivate)
{
    // Copied before the first suspension; after the dialog the coroutine uses only this copy,
    // never members of this.
    QPointer<ProviderContainer> container = m_container;
    const std::optional<std::string> text = currentExportText(excludePrivate);
    if (!text)
        co_return false;
    try {
        const auto dialogs = container->read(fileDialogsProvider);
        const QString suggested = QStringLiteral("options.json");
        const QString extension = QStringLiteral("json");
        const QByteArray bytes = QByteArray::fromStdString(*text);
        // Licence keys and the LAN password are for the owner's eyes only.
        const bool ownerOnly = !excludePrivate;
        const bool saved = co_await export_file::saveWithDialog(dialogs, suggested, extension, bytes, ownerOnly);
        // A cancelled or refused save returns false without a toast.
        if (!saved)
            co_return false;
        co_await showToastText(container, ToastKind::success, QStringLiteral("common.msg.export.file.success"));
        co_return true;
    } catch (...) {
        loggy().warning(QStringLiteral("error exporting config options to json file"),
                        errorText(std::current_exception()));
    }
    // Reached only from the catch; the toast is awaited here because co_await is not allowed
    // inside a handler.
    co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.export.file.failure"));
    co_return false;
}

QCoro::Task<bool> ConfigOptionNotifier::exportJsonClipboard(bool excludePrivate)
{
    QPointer<ProviderContainer> container = m_container;
    const std::optional<std::string> text = currentExportText(excludePrivate);
    if (!text)
        co_return false;
    // Qt's clipboard reports no errors of its own: only a missing one fails.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        loggy().warning(QStringLiteral("error exporting config options to clipboard"),
                        QStringLiteral("no clipboard"));
        co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.export.clipboard.failure"));
        co_return false;
    }
    clipboard->setText(QString::fromStdString(*text));
    co_await showToastText(container, ToastKind::success, QStringLiteral("common.msg.export.clipboard.success"));
    co_return true;
}

// ---- import

OptionJson ConfigOptionNotifier::parseDocument(const QString &text)
{
    // The depth limit is passed to the parser; anything it throws propagates to importText, which
    // reports the whole import as failed.
    return parseOptionsDocument(text.toStdString(), kMaxOptionsDocumentDepth);
}

// Walks the exported options in their fixed order, not the document's. Keys no option knows are
// ignored, and options the document lacks are left as they are.
QCoro::Task<void> ConfigOptionNotifier::importDocument(QPointer<ProviderContainer> container, OptionJson document)
{
    for (const ExportedOption &option : ConfigOptions::preferences) {
        // Checked before each option because every import suspends and the container may be gone
        // afterwards.
        if (!container)
            co_return;
        const OptionJson *value = findOptionsMember(document, option.exportKey);
        if (!value)
            continue;
        // Each option fails alone: a refused value is logged at debug and the rest still import,
        // so the success toast shows even when some options were refused.
        try {
            co_await option.importValue(*container, *value);
        } catch (...) {
            // The error names the kinds only, never the value (licence keys, the LAN password).
            loggy()
                .debug(QStringLiteral("error updating [%1]: %2")
                           .arg(option.exportKey, errorText(std::current_exception())));
        }
    }
}

QCoro::Task<bool> ConfigOptionNotifier::importText(QString text, QString failureLog)
{
    QPointer<ProviderContainer> container = m_container;
    try {
        OptionJson document = parseDocument(text);
        co_await importDocument(container, std::move(document));
        co_await showToastText(container, ToastKind::success, QStringLiteral("common.msg.import.success"));
        co_return true;
    } catch (...) {
        loggy().warning(failureLog, errorText(std::current_exception()));
    }
    co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.import.failure"));
    co_return false;
}

QCoro::Task<bool> ConfigOptionNotifier::importFromJsonFile()
{
    // self guards the final importText call on this notifier; container guards the provider reads.
    QPointer<ConfigOptionNotifier> self(this);
    QPointer<ProviderContainer> container = m_container;
    if (!container)
        co_return false;
    const QString failureLog = QStringLiteral("error importing config options from json file");
    QString text;
    // The error is recorded here and the toast awaited after the try block, since co_await cannot
    // appear in a catch handler.
    bool failed = false;
    try {
        const auto dialogs = container->read(fileDialogsProvider);
        const QString extension = QStringLiteral("json");
        const std::optional<QStringList> picked = co_await dialogs->openFile(extension);
        // A cancelled dialog, or a notifier disposed while the dialog was open, ends quietly with
        // false.
        if (!picked || !self)
            co_return false;
        if (picked->size() != 1)
            throw std::invalid_argument("pick one file");
        QFile file(picked->first());
        // A path that no longer exists also ends quietly, without a toast.
        if (!file.exists())
            co_return false;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // Strict decoding refuses invalid UTF-8 instead of replacing it, so a binary file fails
        // here rather than as a mangled document.
        const std::optional<QString> decoded = decodeUtf8Strict(file.readAll());
        if (!decoded)
            throw std::invalid_argument("the file is not UTF-8");
        text = *decoded;
    } catch (...) {
        loggy().warning(failureLog, errorText(std::current_exception()));
        failed = true;
    }
    if (failed) {
        co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.import.failure"));
        co_return false;
    }
    // No suspension lies between the self check after the dialog and this call, so self is still
    // valid.
    co_return co_await self->importText(std::move(text), failureLog);
}

QCoro::Task<bool> ConfigOptionNotifier::importFromClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    // A missing or empty clipboard returns false with no toast and no log line.
    if (text.isEmpty())
        co_return false;
    co_return co_await importText(text, QStringLiteral("error importing config options from clipboard"));
}

// ---- reset

QCoro::Task<void> ConfigOptionNotifier::resetOption()
{
    QPointer<ProviderContainer> container = m_container;
    for (const ExportedOption &option : ConfigOptions::preferences) {
        if (!container)
            co_return;
        // Each reset removes the key and rebuilds that option with its default; every change
        // rebuilds the derived options, and the apply window gathers the burst into one apply plus
        // at most one held apply.
        co_await option.reset(*container);
    }
    // This notifier goes with it: nothing of `this` is touched after.
    if (container)
        container->invalidate(configOptionNotifierProvider);
}

// Auto-disposed; the notifier receives the container itself, not the Ref, because its tasks
// outlive the build.
const Provider<std::shared_ptr<ConfigOptionNotifier>> configOptionNotifierProvider(
    QStringLiteral("configOptionNotifierProvider"), Lifetime::autoDispose, [](Ref &ref) {
        return makeNotifier<ConfigOptionNotifier>(ref.container(), ref.watch(configOptionTimingsProvider));
    });

} // namespace wendrake
