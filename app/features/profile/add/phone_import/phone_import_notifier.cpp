/*
 * Runs the phone import for as long as the page needs it. build finds the local address, checks
 * that it is on the local network, reads the page texts and starts the server. serve then wires
 * the server's signals, so received entries and the lock flow into the AsyncValue state that the
 * UI watches. The UI removes an entry with handled, which also frees one pending slot in the
 * server. The provider launches build detached and closes the server through dispose when the
 * provider goes away; QPointer guards let build stop if the notifier dies during the address
 * lookup.
 */
#include "phone_import_notifier.h"

#include "local_network.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "core/localization/translations.h"
#include "core/logger/logger.h"
#include "features/common/qr_code_dialog/lan_address.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <algorithm>

namespace wendrake {

namespace {
Logger &phoneLog()
{
    return appLogger(QStringLiteral("PhoneImport"));
}
} // namespace

PhoneImport::PhoneImport(State initial) : m_state(std::move(initial)) {}

PhoneImport::~PhoneImport()
{
    // Disposing here closes the server and its connections even when the provider's dispose hook
    // has not run.
    dispose();
}

void PhoneImport::setState(State next)
{
    m_state = std::move(next);
    emit stateChanged();
}

PhoneImportTexts phoneImportTexts(const Translations &t, const QString &languageCode)
{
    // Each text is looked up under a fixed prefix, e.g. "title" becomes
    // "pages.profiles.fromPhone.page.title".
    const auto page = [&t](const char *key) { return t.text(QStringLiteral("pages.profiles.fromPhone.page.") + QLatin1String(key)); };
    PhoneImportTexts texts;
    texts.title = page("title");
    texts.intro = page("intro");
    texts.networkTitle = page("steps.network.title");
    texts.networkBody = page("steps.network.body");
    texts.copyTitle = page("steps.copy.title");
    texts.copyBody = page("steps.copy.body");
    texts.pasteTitle = page("steps.paste.title");
    texts.pasteBody = page("steps.paste.body");
    texts.confirmTitle = page("steps.confirm.title");
    texts.confirmBody = page("steps.confirm.body");
    texts.label = page("label");
    texts.hint = page("hint");
    texts.send = page("send");
    texts.sentTitle = page("sentTitle");
    texts.sent = page("sent");
    texts.empty = page("empty");
    texts.footer = page("footer");
    texts.languageCode = languageCode;
    // The direction follows the language code, e.g. "fa" gives right to left and "en" left to
    // right.
    texts.rightToLeft = phoneImportRightToLeft(languageCode);
    return texts;
}

QCoro::Task<void> PhoneImport::build(QPointer<PhoneImport> self, QPointer<ProviderContainer> container)
{
    if (!self || !container)
        co_return;
    const auto core = container->read(quorvelCoreServiceProvider);
    const std::chrono::milliseconds limit = container->read(lanAddressLookupLimitProvider);
    const std::optional<QHostAddress> address = co_await findLanIp(core, limit);
    // Re-checked after the await because the notifier may have been destroyed while the lookup
    // ran; container is not used after this point, so it is not re-checked.
    if (!self)
        co_return;
    // isLocalNetwork counts loopback as local, so loopback is excluded separately here.
    if (!address || address->isLoopback() || !isLocalNetwork(*address)) {
        phoneLog().info(QStringLiteral("no local network address for the phone import"));
        self->setState(State::error(PhoneImportNoNetwork{}));
        co_return;
    }
    // Fixed for this server: a later change of language does not reach a running page.
    const PhoneImportTexts texts =
        phoneImportTexts(L10n::instance()->translations(), L10n::instance()->languageCode());
    // Exceptions from start, such as the token draw's runtime_error when the random source fails,
    // become an error state carrying their message.
    try {
        auto started = PhoneImportServer::start(*address, texts);
        if (!started) {
            phoneLog().warning(QStringLiteral("phone import server did not start: ") + started.error());
            self->setState(State::error(started.error()));
            co_return;
        }
        self->serve(std::move(*started));
    } catch (const std::exception &e) {
        self->setState(State::error(QString::fromUtf8(e.what())));
    }
}

void PhoneImport::serve(std::unique_ptr<PhoneImportServer> server)
{
    m_server = std::move(server);
    // Entries are forwarded to receive on this notifier's thread through the queued or direct Qt
    // connection; receive takes its own copy.
    connect(m_server.get(), &PhoneImportServer::entryReceived, this, [this](const PhoneEntry &entry) { receive(entry); });
    connect(m_server.get(), &PhoneImportServer::locked, this, &PhoneImport::markLocked);
    phoneLog().info(QStringLiteral("phone import server listening on [%1]").arg(m_server->url().port()));
    // The state starts with no entries and with whatever lock flag the server already has.
    setState(State::data(PhoneImportState{m_server->url(), {}, m_server->isLocked()}));
}

void PhoneImport::receive(PhoneEntry entry)
{
    // Entries that arrive while the state is loading or an error are dropped.
    if (!m_state.hasValue() || m_state.isLoading())
        return;
    PhoneImportState next = *m_state.value();
    next.entries.push_back(std::make_shared<const PhoneEntry>(std::move(entry)));
    setState(State::data(std::move(next)));
}

void PhoneImport::markLocked()
{
    if (!m_state.hasValue() || m_state.isLoading())
        return;
    PhoneImportState next = *m_state.value();
    next.locked = true;
    setState(State::data(std::move(next)));
}

void PhoneImport::handled(const std::shared_ptr<const PhoneEntry> &entry)
{
    if (!m_state.hasValue() || m_state.isLoading())
        return;
    // This is the only place shown that lowers the server's pending count, so each entry the UI
    // handles frees one slot toward maxPending.
    if (m_server)
        m_server->handled();
    PhoneImportState next = *m_state.value();
    // shared_ptr equality compares pointers, so two entries with the same link stay distinct and
    // only this one is removed.
    std::erase(next.entries, entry);
    setState(State::data(std::move(next)));
}

void PhoneImport::dispose()
{
    if (!m_server)
        return;
    // Disconnecting first keeps signals raised during close from reaching this notifier.
    m_server->disconnect(this);
    m_server->close();
    m_server.reset();
}

const Provider<std::shared_ptr<PhoneImport>> phoneImportProvider(
    QStringLiteral("phoneImportProvider"), Lifetime::autoDispose, [](Ref &ref) {
        auto notifier = makeNotifier<PhoneImport>();
        // build runs detached, so the provider returns the notifier at once in its loading state.
        launchDetached(PhoneImport::build(QPointer<PhoneImport>(notifier.get()), QPointer<ProviderContainer>(&ref.container())));
        // A weak_ptr keeps the hook from holding the notifier alive; if the notifier is already
        // gone, its destructor has already disposed it.
        ref.onDispose([n = std::weak_ptr<PhoneImport>(notifier)] {
            if (const auto live = n.lock())
                live->dispose();
        });
        return notifier;
    });

QCoro::Task<bool> isAndroidTelevision()
{
    // A desktop build is never a television.
    co_return false;
}

const AsyncProvider<bool> isAndroidTvProvider(QStringLiteral("isAndroidTvProvider"), Lifetime::keepAlive,
                                              [](Ref) -> QCoro::Task<ProviderResult<bool>> {
                                                  const bool tv = co_await isAndroidTelevision();
                                                  co_return tv;
                                              });

QString phoneEntryDisplayText(const QString &link)
{
    // The link is cut first, to 4096 UTF-16 units, and then each kept character is checked.
    QString out = link.left(4096);
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool bidi = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                          (u >= 0x2066 && u <= 0x2069);
        // C0 controls other than line feed and tab, plus DEL and the C1 range 0x7F–0x9F.
        const bool control = (u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u <= 0x9F);
        if (bidi || control)
            c = QChar(0xFFFD);
    }
    // The ellipsis is added only when the cut removed something: a 5000-character link becomes
    // 4096 characters plus "…", 4097 in all.
    if (link.size() > out.size())
        out += QChar(0x2026);
    return out;
}

double phoneImportPanelHeight(double textScale)
{
    // Example: scale 1 gives 24 + 204 = 228; scale 0.8 gives 204 × 0.8 = 163.2, below 172, so 24 +
    // 172 = 196.
    return 24 + std::max(172.0, 204.0 * textScale);
}

} // namespace wendrake
