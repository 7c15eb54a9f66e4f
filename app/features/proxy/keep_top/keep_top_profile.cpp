/*
 * Reads a profile's keep-top settings with their fallbacks, and derives country codes and test
 * tallies from lists of outbounds. The KeepTopProfile functions check the user override first and
 * then the subscription's populated headers, so a stored choice always wins over the header. The
 * free functions turn pairs of regional indicator symbols into two-letter codes and back. They
 * also walk a group's outbounds, skipping groups, to count answers, failures and faster resting
 * proxies outside the chosen regions.
 */
#include "features/proxy/keep_top/keep_top_profile.h"

#include "features/profile/model/profile_override.h"
#include "features/proxy/model/outbound_info_card.h"

#include <QSet>

#include <algorithm>

namespace wendrake {

namespace {

// The regional indicator symbols for A and Z. A code letter is its offset from kIndicatorA, so 'A'
// maps to kIndicatorA and 'B' to the next code point.
constexpr char32_t kIndicatorA = 0x1F1E6;
constexpr char32_t kIndicatorZ = 0x1F1FF;

bool isIndicator(char32_t cp)
{
    return cp >= kIndicatorA && cp <= kIndicatorZ;
}

// The URL-test delay wins over the sort delay. When neither is valid there is no delay, and
// callers then skip the outbound.
std::optional<int> delayOf(const qcore::OutboundInfo &o)
{
    if (isValidDelay(o.urltestdelay()))
        return o.urltestdelay();
    if (isValidDelay(o.sortdelay()))
        return o.sortdelay();
    return std::nullopt;
}

} // namespace

QStringList KeepTopProfile::keepTopPinned(const ProfileEntity &profile)
{
    const auto &user = profile.userOverride();
    return user && user->keepTopPinned ? *user->keepTopPinned : QStringList();
}

QStringList KeepTopProfile::keepTags(const ProfileEntity &profile)
{
    const auto &user = profile.userOverride();
    return user && user->keepTags ? *user->keepTags : QStringList();
}

std::optional<int> KeepTopProfile::keepTopHeader(const ProfileEntity &profile)
{
    const auto &headers = profile.populatedHeaders();
    if (!headers || !headers->is_object())
        return std::nullopt;
    // A missing key or a JSON null both mean no header. A string is parsed as text; any other JSON
    // value, such as the number 3, is first dumped to its JSON text "3" and then parsed the same
    // way.
    const auto found = headers->find("keep-top");
    if (found == headers->end() || found->is_null())
        return std::nullopt;
    const QString text =
        found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString::fromStdString(found->dump());
    return ProfileOverride::keepTopHeader(text);
}

int KeepTopProfile::keepTop(const ProfileEntity &profile)
{
    const auto &user = profile.userOverride();
    // A stored keepTop of any value, including 0, beats the header.
    if (user && user->keepTop)
        return *user->keepTop;
    return keepTopHeader(profile).value_or(5);
}

bool KeepTopProfile::keepsTop(const ProfileEntity &profile)
{
    // Chosen keep tags turn keep-top off, whatever the count or countries.
    if (!keepTags(profile).isEmpty())
        return false;
    const int keep = keepTop(profile);
    if (keep > 0 || keep == -2)
        return true;
    // For any other keep value, only a non-empty stored country list keeps top.
    const auto &user = profile.userOverride();
    return user && user->keepTopCountries && !user->keepTopCountries->isEmpty();
}

bool KeepTopProfile::offersKeepTop(const ProfileEntity &profile, int count)
{
    const auto &user = profile.userOverride();
    // Offered above 20 proxies, or when a count or tags are stored, or when the header sets one.
    // For example, 15 proxies with nothing stored and no header gives false.
    return count > 20 || (user && user->keepTop) || !keepTags(profile).isEmpty() || keepTopHeader(profile);
}

std::optional<QString> countryOf(const QString &tag)
{
    const QList<uint> points = tag.toUcs4();
    // Scans adjacent code-point pairs, so the first two neighbouring indicators win and a lone
    // indicator is passed over.
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if (isIndicator(points[i]) && isIndicator(points[i + 1])) {
            QString code;
            code += QChar(char16_t(u'A' + (points[i] - kIndicatorA)));
            code += QChar(char16_t(u'A' + (points[i + 1] - kIndicatorA)));
            return code;
        }
    }
    return std::nullopt;
}

QString flagOf(const QString &code)
{
    QString flag;
    for (const QChar c : code) {
        // Shifts each letter by its offset from 'A' into the indicator range. fromUcs4 turns each
        // result into a surrogate pair.
        const char32_t cp = char32_t(c.unicode()) - u'A' + kIndicatorA;
        flag += QString::fromUcs4(&cp, 1);
    }
    return flag;
}

std::optional<QString> regionOf(const qcore::OutboundInfo &o)
{
    // The address country code, upper-cased, is used only when it is exactly two characters long;
    // otherwise the tag's flag decides.
    const QString code = QString::fromStdString(o.ipinfo().country_code()).toUpper();
    if (code.size() == 2)
        return code;
    return countryOf(QString::fromStdString(o.tag()));
}

std::pair<int, int> testedCounts(const std::vector<const qcore::OutboundInfo *> &outbounds)
{
    int failing = 0;
    int answering = 0;
    for (const auto *o : outbounds) {
        // Groups are skipped. A valid delay counts as answering; otherwise a FAILED status or a
        // delay of 65000 or more counts as failing. Anything else counts as neither.
        if (o->isgroup())
            continue;
        if (isValidDelay(o->urltestdelay()))
            ++answering;
        else if (o->status() == qcore::FAILED || o->urltestdelay() >= 65000)
            ++failing;
    }
    return {failing, answering};
}

int fasterOutsideRegions(const std::vector<const qcore::OutboundInfo *> &outbounds, const QStringList &regions)
{
    QSet<QString> wanted;
    for (const QString &region : regions)
        wanted.insert(region.toUpper());
    // With no regions chosen nothing lies outside them, so the result is 0.
    if (wanted.isEmpty())
        return 0;
    // The bar is the best delay among awake plain outbounds. Without one, nothing can be faster
    // and the result is 0.
    std::optional<int> best;
    for (const auto *o : outbounds) {
        if (o->resting() || o->isgroup())
            continue;
        if (const auto delay = delayOf(*o); delay && (!best || *delay < *best))
            best = delay;
    }
    if (!best)
        return 0;
    int faster = 0;
    // Counts resting outbounds that have a known region outside the wanted set and a delay
    // strictly below the best. For example, with best 120 and regions [US], a resting JP outbound
    // at 80 counts as one.
    for (const auto *o : outbounds) {
        if (!o->resting())
            continue;
        const auto region = regionOf(*o);
        const auto delay = delayOf(*o);
        if (region && !wanted.contains(*region) && delay && *delay < *best)
            ++faster;
    }
    return faster;
}

} // namespace wendrake
