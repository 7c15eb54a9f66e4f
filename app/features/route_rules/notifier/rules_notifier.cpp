/*
 * Keeps the ordered route-rule list in memory, merges in the built-in rules the current region
 * calls for, and mirrors every change into the rule file, which is read once at construction
 * through route_rule_file. Each edit first checks the load state, builds a new list from copies,
 * renumbers list_order by position wherever rules move, publishes the list with a change signal
 * and only then rewrites the file. list_order is how the update, enable, delete and duplicate
 * calls address a rule. Import and export turn the list into numbered JSON or a prefixed link
 * payload and back, and report the outcome through toasts.
 */
#include "features/route_rules/notifier/rules_notifier.h"

#include "core/directories/app_directories.h"
#include "core/logger/logger.h"
#include "core/notification/toast_messages.h"
#include "core/platform/file_dialogs.h"
#include "core/utils/error_text.h"
#include "core/utils/text_decoding.h"
#include "features/route_rules/model/builtin_rule.h"
#include "features/settings/data/config_options.h"
#include "quorvelcore/route_rule_json.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>
#include <QUrlQuery>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace wendrake {

namespace {

// Every log line of this file goes under the RulesNotifier tag.
Logger &loggy()
{
    return appLogger(QStringLiteral("RulesNotifier"));
}

// Far beyond any list a person keeps; a bigger file is not ours.
constexpr qint64 maxRuleFileSize = 64 * 1024 * 1024;

// Every file problem is thrown as RuleFileError, the one type the constructor catches and keeps as
// the load error.
[[noreturn]] void fail(const QString &message)
{
    throw RuleFileError(message.toStdString());
}

// Linear scan for the first rule with this order number. While list_order equals the index, a
// found rule sits at index listOrder itself; an order no rule carries gives none.
std::optional<std::size_t> positionOf(const RuleList &rules, quint32 listOrder)
{
    const auto it =
        std::find_if(rules.begin(), rules.end(), [listOrder](const config::Rule &r) { return r.list_order() == listOrder; });
    if (it == rules.end())
        return std::nullopt;
    return std::size_t(it - rules.begin());
}

} // namespace

namespace route_rule_file {

// A missing file is no list rather than an error, so a first start sees only the built-in rules. A
// folder, an oversize file, a read error or bytes that do not decode all throw.
std::optional<RuleList> read(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    if (info.isDir())
        fail(QStringLiteral("the rule file [%1] is a folder").arg(path));
    // The size check comes before opening, so a huge file is refused without reading any of it.
    if (info.size() > maxRuleFileSize)
        fail(QStringLiteral("the rule file [%1] is too large (%2 bytes)").arg(path).arg(info.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("the rule file [%1] cannot be read: %2").arg(path, file.errorString()));
    // The read is capped at one byte past the limit, so a file that grew after the size check
    // still cannot pull in more than that.
    const QByteArray bytes = file.read(maxRuleFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("the rule file [%1] cannot be read: %2").arg(path, file.errorString()));
    const auto decoded = routeRuleFromWire(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!decoded)
        fail(QStringLiteral("the rule file [%1] does not decode: %2").arg(path, decoded.error().message));
    // Only the repeated rules of the decoded RouteRule are kept, copied into a plain vector in
    // file order.
    return RuleList(decoded->rules().begin(), decoded->rules().end());
}

// The rules are packed back into one RouteRule message in list order before encoding.
void write(const QString &path, const RuleList &rules)
{
    const QFileInfo info(path);
    // The folder is created first so the save file has somewhere to open; mkpath also succeeds
    // when the folder already exists.
    if (!QDir().mkpath(info.absolutePath()))
        fail(QStringLiteral("the folder of the rule file [%1] cannot be created").arg(path));
    config::RouteRule message;
    for (const config::Rule &rule : rules)
        *message.add_rules() = rule;
    const std::string bytes = routeRuleToWire(message);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("the rule file [%1] cannot be written: %2").arg(path, file.errorString()));
    // A short write counts as a failure. Because of the short-circuit, commit() is then skipped,
    // and the unfinished QSaveFile is discarded when it goes out of scope.
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
        fail(QStringLiteral("the rule file [%1] cannot be written: %2").arg(path, file.errorString()));
}

} // namespace route_rule_file

// A failed read or decode leaves m_rules empty, records the message in m_loadError and leaves the
// file as it is. The region listener is installed either way. withBuiltins reads the region
// through m_ref, so m_ref has to be initialised before the body runs.
RulesNotifier::RulesNotifier(Ref ref, QString filePath) : m_ref(std::move(ref)), m_path(std::move(filePath))
{
    try {
        // A missing file gives an empty list, which withBuiltins fills with the built-in rules in
        // their default enabled state.
        m_rules = withBuiltins(route_rule_file::read(m_path).value_or(RuleList{}));
    } catch (const RuleFileError &e) {
        m_loadError = QString::fromUtf8(e.what());
        loggy().warning(QStringLiteral("error loading route rules"), m_loadError);
    }
    followRegion();
}

const RuleList &RulesNotifier::rules() const
{
    requireLoaded();
    return m_rules;
}

// Rethrows the stored message as a fresh RuleFileError. publish clears the message, so resetRules
// and replaceRules, which skip this check, are the calls that leave the error state.
void RulesNotifier::requireLoaded() const
{
    if (m_loadError)
        throw RuleFileError(m_loadError->toStdString());
}

// Read, not watched; later changes arrive through the listener that followRegion installs.
Region RulesNotifier::region() const
{
    return m_ref.read(ConfigOptions::region)->state();
}

// The listener captures only a QPointer, so a notifier destroyed before the region changes is
// skipped rather than touched. On a change it re-merges the list so the region bypass rule appears
// or disappears. A write failure is only logged, because no caller is waiting to receive it.
void RulesNotifier::followRegion()
{
    QPointer<RulesNotifier> self(this);
    m_ref.listen(ConfigOptions::region, [self](const auto &, const auto &) {
        // In the load-error state the region change is ignored, so the error and the untouched
        // file both stay.
        if (!self || self->m_loadError)
            return;
        // Without a rule file the list holds nothing but the built-in rules.
        RuleList current = QFileInfo::exists(self->m_path) ? self->m_rules : RuleList{};
        self->publish(self->withBuiltins(std::move(current)));
        try {
            // This writes the file even when none existed before, so after a region change the
            // list is stored.
            self->updateFile();
        } catch (const RuleFileError &e) {
            loggy().warning(QStringLiteral("error writing route rules after a region change"),
                            QString::fromUtf8(e.what()));
        }
    });
}

// Each built-in rule found in the list is replaced in place by a fresh definition that keeps only
// its enabled flag. A repeat of the same built-in, or one the region excludes, is dropped.
// Built-ins not found go on top in wanted order with their default flag, and the whole list is
// renumbered. Example with region other and the list [A, blockAds disabled]: wanted is bypassLan,
// systemDirect, blockAds. A is kept and blockAds is refreshed as disabled, giving bypassLan,
// systemDirect, A, blockAds with orders 0 to 3.
RuleList RulesNotifier::withBuiltins(RuleList rules) const
{
    std::vector<BuiltinRule> wanted{BuiltinRule::bypassLan, BuiltinRule::systemDirect, BuiltinRule::blockAds};
    // Only a region other than Region::other adds the region bypass rule.
    if (region() != Region::other)
        wanted.push_back(BuiltinRule::bypassRegion);
    RuleList kept;
    kept.reserve(rules.size() + wanted.size());
    for (config::Rule &rule : rules) {
        const auto builtin = builtin_rule::of(rule);
        // Rules that are not built-in pass through unchanged and in order.
        if (!builtin) {
            kept.push_back(std::move(rule));
            continue;
        }
        const auto it = std::find(wanted.begin(), wanted.end(), *builtin);
        if (it == wanted.end())
            continue; // excluded by the region, or met before
        config::Rule fresh = builtin_rule::rule(*builtin);
        // The stored content of a built-in is thrown away except the user's on/off choice, so
        // built-in contents always follow builtin_rule::rule.
        fresh.set_enabled(rule.enabled());
        kept.push_back(std::move(fresh));
        wanted.erase(it);
    }
    RuleList out;
    out.reserve(kept.size() + wanted.size());
    // Whatever is left in wanted was missing from the list; these go before all kept rules.
    for (BuiltinRule missing : wanted) {
        config::Rule fresh = builtin_rule::rule(missing);
        fresh.set_enabled(builtin_rule::enabledByDefault(missing));
        out.push_back(std::move(fresh));
    }
    std::move(kept.begin(), kept.end(), std::back_inserter(out));
    return updateListOrder(std::move(out));
}

// Position becomes list_order: index 0 gets 0, index 1 gets 1, and so on. Every path that adds,
// removes or moves rules runs the list through this before publishing.
RuleList RulesNotifier::updateListOrder(RuleList rules)
{
    for (std::size_t i = 0; i < rules.size(); ++i)
        rules[i].set_list_order(quint32(i));
    return rules;
}

// Writes m_rules as it stands, so it has to follow publish. RuleFileError goes to the caller.
void RulesNotifier::updateFile() const
{
    route_rule_file::write(m_path, m_rules);
}

// Replacing the list also clears any load error. stateChanged fires before the file is written, so
// listeners see the new list even when the write that follows throws.
void RulesNotifier::publish(RuleList rules)
{
    m_rules = std::move(rules);
    m_loadError.reset();
    emit stateChanged();
}

// The new rule goes to index 0 and is forced enabled. Renumbering shifts every existing rule down
// by one; for example, the rule at order 2 becomes order 3.
QCoro::Task<void> RulesNotifier::addRule(config::Rule rule)
{
    requireLoaded();
    rule.set_enabled(true);
    RuleList next;
    next.reserve(m_rules.size() + 1);
    next.push_back(std::move(rule));
    next.insert(next.end(), m_rules.begin(), m_rules.end());
    publish(updateListOrder(std::move(next)));
    updateFile();
    co_return;
}

// The incoming rule's own list_order picks the slot it replaces. The position does not change, so
// no renumbering is needed.
QCoro::Task<void> RulesNotifier::updateRule(config::Rule rule)
{
    requireLoaded();
    const auto at = positionOf(m_rules, rule.list_order());
    if (!at)
        co_return;
    RuleList next = m_rules;
    next[*at] = std::move(rule);
    publish(std::move(next));
    updateFile();
}

// Only the enabled flag of the matched rule changes; the order numbers stay as they were.
QCoro::Task<void> RulesNotifier::updateEnabled(bool enabled, quint32 listOrder)
{
    requireLoaded();
    const auto at = positionOf(m_rules, listOrder);
    if (!at)
        co_return;
    RuleList next = m_rules;
    next[*at].set_enabled(enabled);
    publish(std::move(next));
    updateFile();
}

// Every rule carrying listOrder is dropped, which is at most one while orders equal positions, and
// the rest are renumbered. An unknown order still republishes and rewrites the unchanged list.
QCoro::Task<void> RulesNotifier::deleteRule(quint32 listOrder)
{
    requireLoaded();
    RuleList next;
    next.reserve(m_rules.size());
    for (const config::Rule &rule : m_rules)
        if (rule.list_order() != listOrder)
            next.push_back(rule);
    publish(updateListOrder(std::move(next)));
    updateFile();
    co_return;
}

// Example: duplicating order 3 inserts the copy at index 4. Renumbering moves the rules from old
// index 4 onward down by one, and 4 is returned as the copy's order.
QCoro::Task<quint32> RulesNotifier::duplicateRule(quint32 listOrder)
{
    requireLoaded();
    const auto at = positionOf(m_rules, listOrder);
    if (!at)
        co_return listOrder;
    config::Rule copy = m_rules[*at];
    // A copy of a built-in rule is an ordinary rule, named by the bare identifier.
    if (const auto builtin = builtin_rule::of(copy))
        copy.set_name(enumName(*builtin).toStdString());
    else
        copy.set_name(copy.name() + " (2)");
    // The copy starts disabled whatever the state of the original.
    copy.set_enabled(false);
    RuleList next = m_rules;
    next.insert(next.begin() + std::ptrdiff_t(*at + 1), std::move(copy));
    publish(updateListOrder(std::move(next)));
    updateFile();
    co_return quint32(*at + 1);
}

// Example with five rules: oldIndex 1 and newIndex 4 removes the row, leaving four, and inserts it
// at 3, just before the row that was at index 4. oldIndex 3 and newIndex 1 inserts at 1. newIndex
// 5, the size, appends at the end.
QCoro::Task<void> RulesNotifier::reorder(int oldIndex, int newIndex)
{
    requireLoaded();
    const int size = int(m_rules.size());
    // Out-of-range indexes are ignored, with no publish and no write.
    if (oldIndex < 0 || oldIndex >= size || newIndex < 0 || newIndex > size)
        co_return;
    RuleList next = m_rules;
    config::Rule moved = std::move(next[std::size_t(oldIndex)]);
    next.erase(next.begin() + oldIndex);
    const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    next.insert(next.begin() + target, std::move(moved));
    publish(updateListOrder(std::move(next)));
    updateFile();
}

// No load check here: with a file present this is a way out of a failed load, because publish
// clears the error. The built-in list is published but not written, so the next load also starts
// from no file.
QCoro::Task<void> RulesNotifier::resetRules()
{
    const QFileInfo info(m_path);
    if (!info.exists())
        co_return;
    // A folder in that place is not ours to delete.
    if (info.isDir())
        fail(QStringLiteral("the rule file [%1] is a folder").arg(m_path));
    // If removal fails, this throws before publish, so the in-memory list stays as it was.
    if (!QFile::remove(m_path))
        fail(QStringLiteral("the rule file [%1] cannot be removed").arg(m_path));
    publish(withBuiltins({}));
}

// Also skips the load check, so an import replaces a failed load. The incoming order numbers do
// not matter because withBuiltins renumbers the list.
QCoro::Task<void> RulesNotifier::replaceRules(RuleList rules)
{
    publish(withBuiltins(std::move(rules)));
    updateFile();
    co_return;
}

// ---- import and export

namespace {

// Decoder errors become std::invalid_argument, so they reach the callers' catch-all blocks like
// any other exception.
RuleList rulesOf(const std::expected<config::RouteRule, ProtoJsonError> &decoded)
{
    if (!decoded)
        throw std::invalid_argument(decoded.error().message.toStdString());
    return RuleList(decoded->rules().begin(), decoded->rules().end());
}

config::RouteRule messageOf(const RuleList &rules)
{
    config::RouteRule message;
    for (const config::Rule &rule : rules)
        *message.add_rules() = rule;
    return message;
}

} // namespace

std::string RulesNotifier::listText(const RuleList &rules)
{
    return routeRuleToNumberedJson(messageOf(rules));
}

QString RulesNotifier::linkOf(const RuleList &rules)
{
    return QString::fromLatin1(linkPrefix) + QString::fromStdString(routeRuleToLinkPayload(messageOf(rules)));
}

RuleList RulesNotifier::decodePayload(const QString &payload)
{
    return rulesOf(routeRuleFromLinkPayload(payload.toStdString()));
}

// In the load-error state rules() throws, which lands in the catch and shows the failure toast. A
// false result from the save dialog returns false without any toast.
QCoro::Task<bool> RulesNotifier::saveRulesAsJsonFile()
{
    QPointer<ProviderContainer> container(&m_ref.container());
    try {
        const QByteArray bytes = QByteArray::fromStdString(listText(rules()));
        const auto dialogs = container->read(fileDialogsProvider);
        const QString suggested = QStringLiteral("route_rules.json");
        const QString extension = QStringLiteral("json");
        const bool saved = co_await export_file::saveWithDialog(dialogs, suggested, extension, bytes, false);
        if (!saved || !container)
            co_return false;
        co_await showToastText(container, ToastKind::success, QStringLiteral("common.msg.export.file.success"));
        co_return true;
    } catch (...) {
        loggy().warning(QStringLiteral("error exporting route rules to json file"), errorText(std::current_exception()));
    }
    co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.export.file.failure"));
    co_return false;
}

// The clipboard gets the link form, the prefix followed by the payload, which is the same shape
// importRulesFromClipboard reads back.
QCoro::Task<bool> RulesNotifier::exportJsonToClipboard()
{
    QPointer<ProviderContainer> container(&m_ref.container());
    try {
        const QString link = linkOf(rules());
        // Qt's clipboard reports no errors of its own: only a missing one fails.
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            throw std::runtime_error("no clipboard");
        clipboard->setText(link);
        co_await showToastText(container, ToastKind::success, QStringLiteral("common.msg.export.clipboard.success"));
        co_return true;
    } catch (...) {
        loggy().warning(QStringLiteral("error exporting route rules to clipboard"), errorText(std::current_exception()));
    }
    co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.export.clipboard.failure"));
    co_return false;
}

// Takes the first picked path, rejects bytes that are not strict UTF-8, decodes the imported JSON
// and replaces the list. A cancelled pick or a file gone in the meantime returns false with no
// toast; any exception ends in the failure toast.
QCoro::Task<bool> RulesNotifier::importRulesFromJsonFile()
{
    QPointer<RulesNotifier> self(this);
    QPointer<ProviderContainer> container(&m_ref.container());
    try {
        const auto dialogs = container->read(fileDialogsProvider);
        const QString extension = QStringLiteral("json");
        const std::optional<QStringList> picked = co_await dialogs->openFile(extension);
        // self is checked after the dialog because the auto-disposed notifier can be destroyed
        // while the dialog is open.
        if (!picked || picked->isEmpty() || !self)
            co_return false;
        QFile file(picked->first());
        if (!file.exists())
            co_return false;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const std::optional<QString> text = decodeUtf8Strict(file.readAll());
        if (!text)
            throw std::invalid_argument("the file is not UTF-8");
        // replaceRules publishes before it writes, so a write failure here leaves the imported
        // list in memory and still shows the failure toast.
        co_await self->replaceRules(rulesOf(routeRuleFromImportedJson(text->toStdString())));
        co_await showToastText(container, ToastKind::success, QStringLiteral("common.msg.import.success"));
        co_return true;
    } catch (...) {
        loggy().warning(QStringLiteral("error importing route rules from json file"), errorText(std::current_exception()));
    }
    co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.import.failure"));
    co_return false;
}

// An empty clipboard, or a link without a routeRule query item, returns false without a toast.
// Text that is not a valid URL throws and ends in the failure toast.
QCoro::Task<bool> RulesNotifier::importRulesFromClipboard()
{
    QPointer<RulesNotifier> self(this);
    QPointer<ProviderContainer> container(&m_ref.container());
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty())
        co_return false;
    try {
        // Surrounding whitespace is trimmed so a copied link with a trailing newline still parses.
        const QUrl url(text.trimmed());
        if (!url.isValid())
            throw std::invalid_argument("the clipboard holds no link");
        const QUrlQuery query(url);
        const QString key = QStringLiteral("routeRule");
        if (!query.hasQueryItem(key))
            co_return false;
        // Decoded only as far as percent escapes go: a "+" stays a "+".
        const QString payload = query.queryItemValue(key, QUrl::FullyDecoded);
        co_return co_await self->importRules(payload);
    } catch (...) {
        loggy().warning(QStringLiteral("error importing route rules from clipboard"), errorText(std::current_exception()));
    }
    co_await showToastText(container, ToastKind::error, QStringLiteral("common.msg.import.failure"));
    co_return false;
}

// Nothing is caught here: decoding and writing errors go to the caller's catch, and the success
// toast appears only after the file was written.
QCoro::Task<bool> RulesNotifier::importRules(QString payload)
{
    QPointer<ProviderContainer> container(&m_ref.container());
    co_await replaceRules(decodePayload(payload));
    co_await showToastText(container, ToastKind::success, QStringLiteral("common.msg.import.success"));
    co_return true;
}

// Watching the directories provider ties the notifier to them. The rule file sits in the base
// directory under fileName.
const Provider<std::shared_ptr<RulesNotifier>> rulesNotifierProvider(
    QStringLiteral("rulesNotifierProvider"), Lifetime::autoDispose, [](Ref &ref) {
        const Directories dirs = ref.watch(appDirectoriesProvider).requireValue();
        return makeNotifier<RulesNotifier>(ref, dirs.baseDir.filePath(QString::fromLatin1(RulesNotifier::fileName)));
    });

} // namespace wendrake
