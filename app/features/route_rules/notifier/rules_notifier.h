#pragma once

#include "core/model/region.h"
#include "core/provider/provider.h"
#include "quorvelcore/proto/config.pb.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace wendrake {

using RuleList = std::vector<config::Rule>;

// The rule file could not be read, decoded or written; the text names the file.
class RuleFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The ordered rule list, with the built-in rules merged in and every rule's `list_order` equal to
// its position. Each change publishes a new list of copies and then replaces the rule file whole
// (a temporary file moved into place), so a write that fails leaves the previous file as it was.
// Writes happen one at a time in the order of the changes: the file ends with the latest list.
//
// A rule file that does not read or decode is left untouched: the notifier then holds the error,
// `rules()` throws it and every change but `resetRules` and `replaceRules` throws it too.
class RulesNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr const char *fileName = "route_rule.proto";

    // Loads the file at once; a missing file is an empty stored list.
    RulesNotifier(Ref ref, QString filePath);

    // The list; throws the RuleFileError of a failed load.
    const RuleList &rules() const;
    const std::optional<QString> &loadError() const { return m_loadError; }
    const QString &filePath() const { return m_path; }

    // Enabled, at the top.
    QCoro::Task<void> addRule(config::Rule rule);
    // Replaces the rule with the same order number; nothing happens when there is none.
    QCoro::Task<void> updateRule(config::Rule rule);
    // Nothing happens for an order number no rule has.
    QCoro::Task<void> updateEnabled(bool enabled, quint32 listOrder);
    QCoro::Task<void> deleteRule(quint32 listOrder);
    // A disabled copy right below the rule; its order number, or the argument when no rule has it.
    QCoro::Task<quint32> duplicateRule(quint32 listOrder);
    // List-view drag semantics: `newIndex` counts positions before the row was taken out.
    QCoro::Task<void> reorder(int oldIndex, int newIndex);
    // Deletes the rule file and goes back to the built-in rules; nothing without a file.
    QCoro::Task<void> resetRules();
    // The import's step: the given list merged with the built-in rules, published and written.
    QCoro::Task<void> replaceRules(RuleList rules);

    // ---- import and export
    // The link that carries a list: this, then base64 of the JSON string of the list's text.
    static constexpr const char *linkPrefix = "quorvel:///settings/routing-options?routeRule=";
    // The list as one `RouteRule` in numbered-key JSON, as files and links hold it.
    static std::string listText(const RuleList &rules);
    static QString linkOf(const RuleList &rules);
    // The rules a link's `routeRule` value carries, its characters taken as they are ("+" too);
    // throws std::invalid_argument for anything else.
    static RuleList decodePayload(const QString &payload);

    // The list to "route_rules.json" where the user saves it; true when written.
    QCoro::Task<bool> saveRulesAsJsonFile();
    // The link to the clipboard.
    QCoro::Task<bool> exportJsonToClipboard();
    // A list replaces the current one, the built-in rules merged in; true when imported.
    QCoro::Task<bool> importRulesFromJsonFile();
    // From a link's `routeRule` on the clipboard; false without a message when there is none.
    QCoro::Task<bool> importRulesFromClipboard();
    // After the user confirmed.
    QCoro::Task<bool> importRulesFromDeepLink(QString payload);
    // Throws what decoding or writing throws.
    QCoro::Task<bool> importRules(QString payload);

    // The built-in rules merged into a list as the current region wants them, renumbered.
    RuleList withBuiltins(RuleList rules) const;
    static RuleList updateListOrder(RuleList rules);
    // Writes the current list.
    void updateFile() const;

private:
    void publish(RuleList rules);
    void requireLoaded() const;
    void followRegion();
    Region region() const;

    mutable Ref m_ref;
    QString m_path;
    RuleList m_rules;
    std::optional<QString> m_loadError;
};

// Auto-disposed; a new instance loads the file again. Needs the application directories.
extern const Provider<std::shared_ptr<RulesNotifier>> rulesNotifierProvider;

namespace route_rule_file {

// The stored list, none when the file does not exist; throws RuleFileError.
std::optional<RuleList> read(const QString &path);
// Replaces the file whole, creating its folder; throws RuleFileError.
void write(const QString &path, const RuleList &rules);

} // namespace route_rule_file

} // namespace wendrake
