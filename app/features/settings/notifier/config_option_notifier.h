#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "singbox/model/option_json.h"
#include "singbox/model/singbox_config_option.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace wendrake {

// Pauses of the option change applier; tests shorten them.
struct ConfigOptionTimings {
    // A change closer than this to the one handled before waits until the window ends.
    std::chrono::milliseconds applyWindow{100};
    // How long a restart waits for the disconnected status, and how often it looks.
    std::chrono::milliseconds disconnectWait{15'000};
    std::chrono::milliseconds disconnectPoll{50};
    bool operator==(const ConfigOptionTimings &) const = default;
};
extern const Provider<ConfigOptionTimings> configOptionTimingsProvider;

// Brings changed options to a running connection: a reload, or a full restart when the TUN or
// router mode changed. Also exports, imports and resets the options. Its state stays false.
class ConfigOptionNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ConfigOptionNotifier)
public:
    ConfigOptionNotifier(ProviderContainer &container, ConfigOptionTimings timings);
    bool state() const { return false; }

    // The options document to a file the user picks, or to the clipboard; true when written.
    QCoro::Task<bool> exportJsonFile(bool excludePrivate = true);
    QCoro::Task<bool> exportJsonClipboard(bool excludePrivate = true);
    // The options of a document from a file the user picks, or from the clipboard's text.
    QCoro::Task<bool> importFromJsonFile();
    QCoro::Task<bool> importFromClipboard();
    // Every exported option back to its default; the seven others keep their values.
    QCoro::Task<void> resetOption();

    // The builder's options as the export writes them, two spaces per level; private members
    // left out when `excludePrivate`.
    static std::string exportText(const SingboxConfigOption &options, bool excludePrivate);
    // Reads an options document: throws when it is no JSON, nested too deep or not an object.
    static OptionJson parseDocument(const QString &text);
    // Imports every exported option the document holds, one after the other; an option that
    // refuses its value is logged and passed over.
    static QCoro::Task<void> importDocument(QPointer<ProviderContainer> container, OptionJson document);

private:
    void consider(const SingboxConfigOption &next);
    static QCoro::Task<void> restart(QPointer<ProviderContainer> container, ConfigOptionTimings timings);
    // Until the connection reports disconnected or an error; false when the time ran out.
    static QCoro::Task<bool> waitUntilDisconnected(QPointer<ProviderContainer> container,
                                                   ConfigOptionTimings timings);
    QCoro::Task<bool> importText(QString text, QString failureLog);
    // The export text of the options now; none, logged, when they cannot be built.
    std::optional<std::string> currentExportText(bool excludePrivate) const;

    QPointer<ProviderContainer> m_container;
    ConfigOptionTimings m_timings;
    Subscription m_options;
    QTimer m_held;
};

// The connection wrapper listens to it while the window shows its content.
extern const Provider<std::shared_ptr<ConfigOptionNotifier>> configOptionNotifierProvider;

} // namespace wendrake
