#pragma once

#include "features/proxy/model/outbound_info_card.h"
#include "features/proxy/model/proxies_sort.h"

#include <QColor>
#include <QString>

#include <optional>

namespace wendrake {

// The colour a mark of a proxy row takes; the view maps it to the row's colours.
enum class RowColour { delay, error, muted, accent, waiting };

// What the delay area of a row shows.
struct DelayMark {
    enum class Kind { none, number, close, signal, loading, searching, failedText, resting };
    Kind kind = Kind::none;
    RowColour colour = RowColour::muted;
    // The number shown (number and resting marks).
    int delay = 0;
    // Lit bands of the signal mark.
    int lit = 0;
    double opacity = 1.0;
    // A corner badge on the signal: with a close icon, or turning (no icon).
    bool badge = false;
    bool badgeClose = false;
    // Resting: a close icon in place of the last delay.
    bool restingClose = false;
    // The pop-in of a new mark; 0 for none.
    int popMs = 0;
    bool operator==(const DelayMark &) const = default;
};

struct DelayMarkInput {
    ProxyRowState state = ProxyRowState::untested;
    ProxyPingStyle style = ProxyPingStyle::number;
    bool showPing = true;
    bool delayTesting = false;
    int delay = 0;
    int sortDelay = 0;
};

DelayMark delayMarkOf(const DelayMarkInput &in);
// Green under 800 ms, orange to 1499, red from 1500.
QColor delayColor(int delay, bool dark);
// The last delay of a resting row: the URL-test delay when valid, else the sort delay.
int lastDelay(int delay, int sortDelay);
// "pages.proxies.status.connecting" and "…registering"; empty otherwise.
QString statusTextKey(ProxyRowState state);
bool showSpeeds(ProxyRowState state, qint64 upload, qint64 download, bool uploadTesting, bool downloadTesting);

// The four colours of a row.
struct RowColours {
    QColor muted, accent, waiting, error;
};
RowColours rowColours(bool dark, const QColor &onSurfaceVariant, const QColor &primary);

// The opacity of band `band` (0..2) of the loading logo at `phase` (0..1).
double logoLoadingAlpha(double phase, int band);

// A type text "head · 🔍 endpoint tail".
struct ScannerEndpoint {
    QString head, endpoint, tail;
    bool operator==(const ScannerEndpoint &) const = default;
};
std::optional<ScannerEndpoint> splitScannerEndpoint(const QString &type);

// A name's leading emoji, drawn as a cached picture: a colour glyph in a text is decoded anew
// every time the text is laid out, and rows change names on every reorder. Up to three emoji,
// without the one space after them; a right-to-left rest keeps the whole name as text, so the
// emoji stays where the text's direction puts it.
struct LeadingEmoji {
    QString emoji, rest;
    bool operator==(const LeadingEmoji &) const = default;
};
LeadingEmoji splitLeadingEmoji(const QString &name);

// The form of the flag slot.
enum class FlagSlotState { reconnecting, flag, cached, empty, bone };
FlagSlotState flagSlotStateOf(bool reconnecting, const QString &countryCode, bool hasIp, const QString &ip,
                              ProxyRowState state);
QString flagSlotStateName(FlagSlotState state);
// No motion: the row does not wait, is quiet, or motion is reduced.
bool flagSlotStill(ProxyRowState state, bool quiet, bool reduceAnimations);

// The upload-speed chip.
struct SpeedChip {
    bool upShown = false, downShown = false, testing = false, bothFailed = false, both = false, none = false,
         allOld = false;
    // A tap: nothing (an upload test runs), the upload, or the download and then the upload.
    enum class Tap { nothing, upload, downloadThenUpload };
    Tap tap = Tap::upload;
    bool longPress = true;
    QString tooltipKey;
};
SpeedChip speedChipOf(qint64 upload, bool uploadTesting, bool uploadCached, qint64 download, bool downloadTesting,
                      bool downloadCached);
// Megabits per second as text: three decimals under 1, one under 10, whole from 10.
QString formatMbps(qint64 bytesPerSecond);
QColor uploadSpeedColor(qint64 bytesPerSecond, bool dark);

// The catalogue key of an insecure reason; any other reason takes "pages.proxies.insecure.unknown".
QString insecureReasonKey(const QString &reason);

} // namespace wendrake
