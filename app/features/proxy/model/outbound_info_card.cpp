/*
 * Turns the core's outbound records into what the proxies page shows: cleaned names and types, a
 * row state, and the delay worth displaying. ActiveProxyCardData::from treats the first item of
 * the first group as the active choice and resolves it to a server and an optional chain hop. It
 * then sets each step's status so that the step depending on the other waits. hopWaited later ages
 * a hop that stays connecting.
 */
#include "features/proxy/model/outbound_info_card.h"

#include <QRegularExpression>

namespace wendrake {

namespace {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// White space, one of the core's five status marks, one white-space character and the rest of the
// line; `$` of other engines would also match before a final line break, hence \z.
const QRegularExpression &statusMark()
{
    static const QRegularExpression re(
        QStringLiteral("\\s+(\\x{23F3}|\\x{231B}|\\x{1F50D}|\\x{274C}|\\x{1F511})\\s[^\\n\\r\\x{2028}\\x{2029}]*\\z"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &invalidType()
{
    // For example, "Invalid: bad key" matches, but "Invalid" alone or "Invalidated x" does not,
    // since white space must follow.
    static const QRegularExpression re(QStringLiteral("^Invalid:?\\s+\\S"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

ProxyRowState runningState(const qcore::OutboundInfo &o)
{
    // A live status from the core wins; only when none of these applies does the URL-test delay
    // decide.
    switch (o.status()) {
    case qcore::CONNECTING:
        return ProxyRowState::connecting;
    case qcore::REGISTERING:
        return ProxyRowState::registering;
    case qcore::SEARCHING:
        return ProxyRowState::searching;
    case qcore::RECONNECTING:
        return ProxyRowState::reconnecting;
    case qcore::FAILED:
        return ProxyRowState::failed;
    default:
        break;
    }
    // For example, 120 gives ready, 0 gives untested, and -1 or 65000 gives pingFailed.
    if (isValidDelay(o.urltestdelay()))
        return ProxyRowState::ready;
    if (o.urltestdelay() != 0)
        return ProxyRowState::pingFailed;
    return ProxyRowState::untested;
}

StepStatus serverStatusOf(const qcore::OutboundInfo &o)
{
    // Only the delay counts here, not the status: 0 is still connecting, and any invalid nonzero
    // value is failed.
    if (isValidDelay(o.urltestdelay()))
        return StepStatus::connected;
    return o.urltestdelay() == 0 ? StepStatus::connecting : StepStatus::failed;
}

StepStatus hopStatusOf(const std::optional<qcore::OutboundInfo> &hop)
{
    if (!hop)
        return StepStatus::connecting;
    if (hop->status() == qcore::FAILED)
        return StepStatus::failed;
    // A ready hop still needs a valid delay to count as connected; every other case stays
    // connecting.
    if (hop->status() == qcore::READY && isValidDelay(hop->urltestdelay()))
        return StepStatus::connected;
    return StepStatus::connecting;
}

} // namespace

std::optional<int> usableDelay(const qcore::OutboundInfo &o)
{
    if (isValidDelay(o.urltestdelay()))
        return o.urltestdelay();
    // The sort delay stands in only for an untested outbound: urltestdelay 0 with sortdelay 300
    // gives 300, while urltestdelay -1 gives none whatever the sort delay.
    if (o.urltestdelay() == 0 && isValidDelay(o.sortdelay()))
        return o.sortdelay();
    return std::nullopt;
}

QString OutboundInfoCard::sanitizedTag(const QString &tag)
{
    // Cuts at the first U+00A7 and trims trailing white space, so "Tokyo  §x" gives "Tokyo";
    // leading white space stays.
    qsizetype end = tag.indexOf(QChar(0x00A7));
    if (end < 0)
        end = tag.size();
    while (end > 0 && tag.at(end - 1).isSpace())
        --end;
    return tag.left(end);
}

QString OutboundInfoCard::name(const qcore::OutboundInfo &o)
{
    return sanitizedTag(text(o.tag()));
}

QString OutboundInfoCard::typeWithoutStatus(const qcore::OutboundInfo &o)
{
    QString type = text(o.type());
    // A ready outbound keeps its type whole; others may end in a status mark, which is removed
    // together with the white space before it.
    if (o.status() == qcore::READY)
        return type;
    const auto match = statusMark().match(type);
    if (match.hasMatch())
        type.remove(match.capturedStart(), match.capturedLength());
    return type;
}

QString OutboundInfoCard::nameWithDetour(const qcore::OutboundInfo &o)
{
    const QString detour = text(o.detour());
    // A hidden detour is left out of the name.
    if (!detour.isEmpty() && !detour.contains(QStringLiteral("\u00A7hide\u00A7")))
        return text(o.tagdisplay()) + QStringLiteral(" \u2192 ") + sanitizedTag(detour);
    return text(o.tagdisplay());
}

bool OutboundInfoCard::hasIp(const qcore::OutboundInfo &o)
{
    return !o.ipinfo().ip().empty() && !o.ipinfo().from_cache();
}

ProxyRowState OutboundInfoCard::rowState(const qcore::OutboundInfo &o)
{
    return o.resting() ? ProxyRowState::resting : runningState(o);
}

bool OutboundInfoCard::isInvalid(const qcore::OutboundInfo &o)
{
    return invalidType().match(typeWithoutStatus(o)).hasMatch();
}

bool OutboundInfoSecurity::isNotSecure(const qcore::OutboundInfo &o)
{
    return !o.insecurereason().empty();
}

std::optional<ActiveProxyCardData> ActiveProxyCardData::from(const qcore::OutboundGroupList &list,
                                                             ChainStatus chainStatus, ChainMode chainMode)
{
    if (list.items_size() == 0 || list.items(0).items_size() == 0)
        return std::nullopt;
    const qcore::OutboundGroup &first = list.items(0);
    const qcore::OutboundInfo &active = first.items(0);

    ActiveProxyCardData card;
    card.server = active;
    for (const auto &group : list.items()) {
        // When the active entry is itself a group, the group with that tag supplies its first item
        // as the server; an empty group leaves the active entry in place.
        if (group.tag() == active.tag()) {
            if (group.items_size() > 0)
                card.server = group.items(0);
            break;
        }
    }
    if (chainStatus != ChainStatus::off && list.has_chainhop())
        card.hop = list.chainhop();
    card.chainStatus = chainStatus;
    card.chainMode = chainMode;
    card.serverStatus = serverStatusOf(card.server);
    if (chainStatus != ChainStatus::off)
        card.hopStatus = hopStatusOf(card.hop);
    // With extraSecurity the hop waits for a connected server; with unblocker the server waits for
    // a connected hop.
    if (chainStatus == ChainStatus::extraSecurity && card.serverStatus != StepStatus::connected)
        card.hopStatus = StepStatus::waiting;
    else if (chainStatus == ChainStatus::unblocker && card.hopStatus != StepStatus::connected)
        card.serverStatus = StepStatus::waiting;
    if (active.isgroup())
        card.groupName = OutboundInfoCard::name(active);
    card.groupTag = text(first.tag());

    bool fastestAnswers = false;
    for (const auto &group : list.items()) {
        if (group.tag() == "lowest") {
            fastestAnswers = group.items_size() > 0 && isValidDelay(group.items(0).urltestdelay());
            break;
        }
    }
    // Offered only when a plain, selectable outbound failed and the first item of the "lowest"
    // group has a valid delay.
    card.offerFastest =
        card.serverStatus == StepStatus::failed && !active.isgroup() && first.selectable() && fastestAnswers;
    return card;
}

ActiveProxyCardData ActiveProxyCardData::hopWaited(std::chrono::milliseconds connectingFor) const
{
    using namespace std::chrono_literals;
    // An unset hopStatus, or any state but connecting, is returned unchanged. For example, 20 s
    // gives slow and 75 s gives failed.
    if (hopStatus != StepStatus::connecting || connectingFor < 15s)
        return *this;
    ActiveProxyCardData copy = *this;
    copy.hopStatus = connectingFor >= 60s ? StepStatus::failed : StepStatus::slow;
    return copy;
}

} // namespace wendrake
