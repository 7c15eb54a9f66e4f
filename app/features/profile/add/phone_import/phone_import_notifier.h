#pragma once

#include "phone_import_server.h"

#include "core/provider/provider.h"

#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <variant>
#include <vector>

namespace wendrake {

class Translations;

// A television without a usable local-network address.
struct PhoneImportNoNetwork {
    bool operator==(const PhoneImportNoNetwork &) const = default;
};

// Why the phone import did not start: no network, or the server's start error.
using PhoneImportError = std::variant<PhoneImportNoNetwork, QString>;

struct PhoneImportState {
    QUrl url;
    // Received and not yet handled, in arrival order; compared by identity.
    std::vector<std::shared_ptr<const PhoneEntry>> entries;
    bool locked = false;
    bool operator==(const PhoneImportState &) const = default;
};

// Finds the television's local address, runs the phone-import server while it lives, and collects
// what phones send until each entry is handled.
class PhoneImport : public Notifier {
    Q_OBJECT
public:
    using State = AsyncValue<PhoneImportState, PhoneImportError>;

    explicit PhoneImport(State initial = State::loading());
    ~PhoneImport() override;

    const State &state() const { return m_state; }
    PhoneImportServer *server() const { return m_server.get(); }

    // The start: address (within the lookup limit), checks, texts, server.
    static QCoro::Task<void> build(QPointer<PhoneImport> self, QPointer<ProviderContainer> container);
    // The entry was answered: its pending place is freed and it leaves the state.
    void handled(const std::shared_ptr<const PhoneEntry> &entry);
    // What the server reports; they change the state only while it holds a value.
    void receive(PhoneEntry entry);
    void markLocked();
    // Closes the server, dropping its connections.
    void dispose();
    // Runs this server: its entries and lock reach the state, which starts afresh on its address.
    void serve(std::unique_ptr<PhoneImportServer> server);

private:
    void setState(State next);

    State m_state;
    std::unique_ptr<PhoneImportServer> m_server;
};

// The page texts of the catalogue, with its language and direction.
PhoneImportTexts phoneImportTexts(const Translations &t, const QString &languageCode);

// Auto-disposed: lives while the add sheet (on a television) or the panel listens.
extern const Provider<std::shared_ptr<PhoneImport>> phoneImportProvider;

// Whether this device is an Android television: never on a desktop.
QCoro::Task<bool> isAndroidTelevision();
extern const AsyncProvider<bool> isAndroidTvProvider;

// A received link as the entry dialog shows it: characters that reorder or hide text (bidi
// controls, other control characters but line breaks and tabs) become U+FFFD, so the link reads
// as what it is; the dialog shows six lines, so a long link is cut at 4096 characters.
QString phoneEntryDisplayText(const QString &link);

// The panel's height for a text scale: 24 + the larger of 172 and 204 × scale.
double phoneImportPanelHeight(double textScale);

} // namespace wendrake
