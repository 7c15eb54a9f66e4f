/*
 * Pure functions that turn a proxy row's raw values into what its tile draws: the delay mark,
 * colours, flag-slot form, speed chip and split texts. Nothing here keeps state, and each result
 * depends only on its arguments, so a per-tile object can recompute them on every change and
 * compare the results. Colours come back either as QColor values chosen by the dark flag or as
 * RowColour roles that the view resolves later.
 */
#include "features/proxy/widget/proxy_tile_logic.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wendrake {

namespace {

using Kind = DelayMark::Kind;

DelayMark mark(Kind kind, RowColour colour)
{
    DelayMark m;
    m.kind = kind;
    m.colour = colour;
    return m;
}

// A raised-cosine step: x is clamped to 0..1 and eased from 0 to 1. For example, x = 0.5 gives (1
// − cos(π/2))/2 = 0.5, and any x ≤ 0 gives 0.
double easeBand(double x)
{
    return (1.0 - std::cos(std::numbers::pi * std::clamp(x, 0.0, 1.0))) / 2.0;
}

// A grapheme drawn as a picture: a flag (two regional indicators), a pictograph of the
// supplementary planes, or any character asked in emoji form (variation selector, keycap).
bool isEmojiCluster(QStringView cluster)
{
    // An empty cluster would make toUcs4().front() undefined, so it is refused first.
    if (cluster.isEmpty())
        return false;
    const char32_t first = cluster.toUcs4().front();
    // The range test looks only at the first code point; any other cluster needs one of the two
    // marks below somewhere inside it.
    if (first >= 0x1F000 && first <= 0x1FAFF)
        return true;
    return cluster.contains(QChar(0xFE0F)) || cluster.contains(QChar(0x20E3));
}

} // namespace

DelayMark delayMarkOf(const DelayMarkInput &in)
{
    // Hidden pings give a none mark, and a running delay test overrides every row state with an
    // accent spinner.
    if (!in.showPing)
        return {};
    if (in.delayTesting)
        return mark(Kind::loading, RowColour::accent);
    const bool signal = in.style == ProxyPingStyle::signal;
    switch (in.state) {
    case ProxyRowState::ready: {
        DelayMark m = mark(signal ? Kind::signal : Kind::number, RowColour::delay);
        m.delay = in.delay;
        // Three lit bands under 300 ms, two under 800, one otherwise: 250 gives 3, 500 gives 2,
        // 900 gives 1.
        m.lit = in.delay < 300 ? 3 : in.delay < 800 ? 2 : 1;
        m.popMs = 450;
        return m;
    }
    case ProxyRowState::pingFailed: {
        // In signal style the failure is the signal glyph with a close badge; in number style it
        // is a close icon alone.
        DelayMark m = mark(signal ? Kind::signal : Kind::close, RowColour::error);
        m.badge = signal;
        m.badgeClose = signal;
        m.popMs = 350;
        return m;
    }
    case ProxyRowState::untested:
        return mark(Kind::loading, RowColour::muted);
    case ProxyRowState::connecting:
    case ProxyRowState::registering:
        return mark(Kind::loading, RowColour::accent);
    case ProxyRowState::searching:
        return mark(Kind::searching, RowColour::accent);
    case ProxyRowState::reconnecting: {
        // Signal style shows a waiting-coloured spinner with a turning badge instead of the old
        // delay.
        if (signal) {
            DelayMark m = mark(Kind::loading, RowColour::waiting);
            m.badge = true;
            return m;
        }
        // Only a real result: a failed test (65000 and above) is not a delay.
        if (!isValidDelay(in.delay))
            return {};
        DelayMark m = mark(Kind::number, RowColour::delay);
        m.delay = in.delay;
        // Number style keeps the previous delay, faded to 40 %.
        m.opacity = 0.4;
        return m;
    }
    case ProxyRowState::failed: {
        DelayMark m = mark(Kind::failedText, RowColour::error);
        m.popMs = 400;
        return m;
    }
    case ProxyRowState::resting: {
        DelayMark m = mark(Kind::resting, RowColour::delay);
        // Prefers the URL-test delay and falls back to the sort delay, so delay 65000 with sort
        // delay 420 shows 420. When neither is usable, a close icon appears only if the delay
        // itself is above 64999; otherwise the mark is blank.
        const int last = lastDelay(in.delay, in.sortDelay);
        if (isValidDelay(last))
            m.delay = last;
        else
            m.restingClose = in.delay > 64999;
        return m;
    }
    }
    return {};
}

QColor delayColor(int delay, bool dark)
{
    if (delay < 800)
        return dark ? QColor(0xFF8BC34A) : QColor(0xFF4CAF50);
    if (delay < 1500)
        return dark ? QColor(0xFFFF9800) : QColor(0xFFFF6E40);
    return dark ? QColor(0xFFFF5252) : QColor(0xFFF44336);
}

int lastDelay(int delay, int sortDelay)
{
    return isValidDelay(delay) ? delay : sortDelay;
}

QString statusTextKey(ProxyRowState state)
{
    if (state == ProxyRowState::connecting)
        return QStringLiteral("pages.proxies.status.connecting");
    if (state == ProxyRowState::registering)
        return QStringLiteral("pages.proxies.status.registering");
    return {};
}

bool showSpeeds(ProxyRowState state, qint64 upload, qint64 download, bool uploadTesting, bool downloadTesting)
{
    // A failed ping whose speeds are both negative and untested hides the speed area. Otherwise
    // the area shows while either test runs or either speed is nonzero, so 0/0 with no test hides
    // it too.
    if (state == ProxyRowState::pingFailed && upload < 0 && download < 0 && !uploadTesting && !downloadTesting)
        return false;
    return uploadTesting || upload != 0 || downloadTesting || download != 0;
}

RowColours rowColours(bool dark, const QColor &onSurfaceVariant, const QColor &primary)
{
    // The order matches RowColours: muted and accent come from the theme, while waiting and error
    // are fixed per dark flag.
    return RowColours{onSurfaceVariant, primary, dark ? QColor(0xFFFFB74D) : QColor(0xFFEF6C00),
                      dark ? QColor(0xFFFF6E6E) : QColor(0xFFD32F2F)};
}

double logoLoadingAlpha(double phase, int band)
{
    // Each band rises over 0.22 of the phase, starting 0.16 later per band, and falls over 0.14
    // starting at 0.62 + 0.1·band; band 2 rises at 0.32–0.54 and fades at 0.82–0.96. The result
    // spans 0.25 to 0.9; for example, phase 0.4 on band 0 gives rise 1, fall 0, alpha 0.9.
    const double rise = easeBand((phase - 0.16 * band) / 0.22);
    const double fall = easeBand((phase - 0.62 - 0.1 * band) / 0.14);
    return rise * (1.0 - fall) * 0.65 + 0.25;
}

std::optional<ScannerEndpoint> splitScannerEndpoint(const QString &type)
{
    // Static, so the pattern is compiled once. The lazy head splits at the first " · " plus
    // magnifier that is followed by an endpoint: a bracketed hex-and-colon address with a port, or
    // four dotted numbers with a port. The tail keeps the rest untrimmed, its leading space
    // included.
    static const QRegularExpression scannerEndpoint(
        QStringLiteral("^(.*?) \u00B7 \U0001F50D (\\[[0-9a-fA-F:]+\\]:\\d+|\\d+\\.\\d+\\.\\d+\\.\\d+:\\d+)(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = scannerEndpoint.match(type);
    if (!match.hasMatch())
        return std::nullopt;
    return ScannerEndpoint{match.captured(1), match.captured(2), match.captured(3)};
}

LeadingEmoji splitLeadingEmoji(const QString &name)
{
    constexpr int kMostEmoji = 3;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    // Each pass takes the next grapheme. The run stops at the first non-emoji cluster, at the end
    // of the text, or after three, so a space between two emoji ends the run at the first.
    for (int found = 0; found < kMostEmoji; ++found) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0 || !isEmojiCluster(QStringView(name).sliced(end, next - end)))
            break;
        end = next;
    }
    // No leading emoji, including an empty name, leaves the whole name as text.
    if (end == 0)
        return {QString(), name};
    QString rest = name.sliced(end);
    // Only one space is dropped; any further spaces stay in the rest.
    if (rest.startsWith(u' '))
        rest.remove(0, 1);
    if (rest.isRightToLeft())
        return {QString(), name};
    return {name.first(end), rest};
}

FlagSlotState flagSlotStateOf(bool reconnecting, const QString &countryCode, bool hasIp, const QString &ip,
                              ProxyRowState state)
{
    // Order decides: a reconnecting row with a known country beats a live IP, and a live IP beats
    // a cached address. Only failed rows with no address fall to empty rather than bone.
    if (reconnecting && !countryCode.isEmpty())
        return FlagSlotState::reconnecting;
    if (hasIp)
        return FlagSlotState::flag;
    if (!ip.isEmpty())
        return FlagSlotState::cached;
    if (state == ProxyRowState::pingFailed || state == ProxyRowState::failed)
        return FlagSlotState::empty;
    return FlagSlotState::bone;
}

QString flagSlotStateName(FlagSlotState state)
{
    switch (state) {
    case FlagSlotState::reconnecting:
        return QStringLiteral("reconnecting");
    case FlagSlotState::flag:
        return QStringLiteral("flag");
    case FlagSlotState::cached:
        return QStringLiteral("cached");
    case FlagSlotState::empty:
        return QStringLiteral("empty");
    case FlagSlotState::bone:
        // bone, and any value outside the enum, falls through to the last return.
        break;
    }
    return QStringLiteral("bone");
}

bool flagSlotStill(ProxyRowState state, bool quiet, bool reduceAnimations)
{
    const bool waiting = state == ProxyRowState::untested || state == ProxyRowState::connecting ||
                         state == ProxyRowState::registering || state == ProxyRowState::searching ||
                         state == ProxyRowState::reconnecting;
    // A waiting row is still only when quiet or when motion is reduced; every other state is
    // always still.
    return !waiting || quiet || reduceAnimations;
}

SpeedChip speedChipOf(qint64 upload, bool uploadTesting, bool uploadCached, qint64 download, bool downloadTesting,
                      bool downloadCached)
{
    SpeedChip c;
    c.upShown = upload != 0 || uploadTesting;
    c.downShown = download != 0 || downloadTesting;
    c.testing = uploadTesting || downloadTesting;
    // Both failed needs both speeds negative and no test running.
    c.bothFailed = !c.testing && upload < 0 && download < 0;
    c.both = c.upShown && c.downShown && !c.bothFailed;
    c.none = !c.upShown && !c.downShown;
    const bool someFresh = (c.upShown && !uploadCached) || (c.downShown && !downloadCached);
    c.allOld = !someFresh && !c.testing;
    // A running upload test blocks taps. With both speeds shown and no download test running, a
    // tap runs the download and then the upload; otherwise it runs just the upload. Upload 500000
    // with download 800000 and no tests gives downloadThenUpload.
    if (uploadTesting)
        c.tap = SpeedChip::Tap::nothing;
    else if (c.both && !downloadTesting)
        c.tap = SpeedChip::Tap::downloadThenUpload;
    else
        c.tap = SpeedChip::Tap::upload;
    // Long press is offered unless a download test is already running.
    c.longPress = !downloadTesting;
    c.tooltipKey = c.both ? QStringLiteral("pages.proxies.upload.hintBoth") : QStringLiteral("pages.proxies.upload.hint");
    return c;
}

QString formatMbps(qint64 bytesPerSecond)
{
    // Bytes to megabits: 62 500 B/s is 0.5, giving "0.500"; 1 000 000 B/s is 8, giving "8.0"; 1
    // 250 000 B/s is 10, giving "10".
    const double x = double(bytesPerSecond) * 8.0 / 1'000'000.0;
    if (x < 1)
        return QString::number(x, 'f', 3);
    if (x < 10)
        return QString::number(x, 'f', 1);
    return QString::number(std::llround(x));
}

QColor uploadSpeedColor(qint64 bytesPerSecond, bool dark)
{
    const double x = double(bytesPerSecond) * 8.0 / 1'000'000.0;
    // Same three colours as delayColor, but higher is better: the first from 10 Mbps, the middle
    // from 2, the last below 2.
    if (x >= 10)
        return dark ? QColor(0xFF8BC34A) : QColor(0xFF4CAF50);
    if (x >= 2)
        return dark ? QColor(0xFFFF9800) : QColor(0xFFFF6E40);
    return dark ? QColor(0xFFFF5252) : QColor(0xFFF44336);
}

QString insecureReasonKey(const QString &reason)
{
    if (reason == QLatin1String("plaintext"))
        return QStringLiteral("pages.proxies.insecure.plaintext");
    if (reason == QLatin1String("no_cipher"))
        return QStringLiteral("pages.proxies.insecure.noCipher");
    if (reason == QLatin1String("weak_cipher"))
        return QStringLiteral("pages.proxies.insecure.weakCipher");
    if (reason == QLatin1String("tls_insecure"))
        return QStringLiteral("pages.proxies.insecure.tlsInsecure");
    return QStringLiteral("pages.proxies.insecure.unknown");
}

} // namespace wendrake
