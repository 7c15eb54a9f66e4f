/*
 * Turns the core's LAN IP answer into a host address that other devices can use, within a time
 * limit. findLanIp runs the core request through awaitWithin, and parseLanAddress filters the text
 * that comes back. Every failure ends as an empty optional: no core, an error result, a timeout,
 * an exception or unreadable text. Callers therefore need no error handling of their own.
 */
#include "lan_address.h"

#include "core/utils/await_within.h"
#include "quorvelcore/facade/quorvel_core_service.h"

namespace wendrake {

using namespace std::chrono_literals;

const Provider<std::chrono::milliseconds> lanAddressLookupLimitProvider(
    QStringLiteral("lanAddressLookupLimitProvider"), Lifetime::keepAlive, [](Ref &) { return std::chrono::milliseconds(10s); });

std::optional<QHostAddress> parseLanAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    QHostAddress address;
    if (trimmed.isEmpty() || !address.setAddress(trimmed))
        return std::nullopt;
    // Only the dotted form of four numbers counts as an IPv4 address.
    if (address.protocol() == QAbstractSocket::IPv4Protocol && trimmed.count(QLatin1Char('.')) != 3)
        return std::nullopt;
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)
        return std::nullopt;
    return address;
}

namespace {

QCoro::Task<std::optional<QHostAddress>> ask(std::shared_ptr<QuorvelCoreService> core)
{
    // One request to the core; an error result and an unparsable address both give the same empty
    // answer.
    const CoreResult<qcore::LANIPResponse> answer = co_await core->getLANIP();
    if (!answer)
        co_return std::nullopt;
    co_return parseLanAddress(QString::fromStdString(answer->ip()));
}

} // namespace

QCoro::Task<std::optional<QHostAddress>> findLanIp(std::shared_ptr<QuorvelCoreService> core,
                                                    std::chrono::milliseconds limit)
{
    if (!core)
        co_return std::nullopt;
    try {
        auto lookup = ask(core);
        // The outer optional is empty when the limit passes first, and the inner one is the
        // lookup's own answer, so both kinds of absence collapse into none.
        const std::optional<std::optional<QHostAddress>> found = co_await awaitWithin(std::move(lookup), limit);
        co_return found ? *found : std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace wendrake
