/*
 * Derives the keep-top footer's flags, counts and mode from one input record, and also gives the
 * run bar's share and the look of the app bar button. The flags build on each other in order:
 * handPicked and working feed keeping, which feeds shown and testing, and testing picks which
 * counts apply.
 */
#include "features/proxy/keep_top/keep_top_footer.h"

#include <algorithm>

namespace wendrake {

KeepTopFooterValues keepTopFooterValues(const KeepTopFooterInput &in)
{
    KeepTopFooterValues v;
    v.handPicked = in.hasKeepTags && in.awake < in.total;
    v.working = in.keep == -2 || (in.keep <= 0 && !in.countries.isEmpty());
    v.keeping = v.handPicked || v.working || (in.keep > 0 && in.keep < in.total);
    v.shown = v.keeping || in.offersKeepTop;
    v.testing = v.keeping && !v.handPicked && in.picking;
    // While testing, or when nothing is being kept, every proxy counts as running; otherwise only
    // the awake ones do.
    v.running = !v.keeping || v.testing ? in.total : in.awake;
    v.target = v.handPicked || in.keep < 1 ? 0 : std::min(in.keep, in.total);
    v.shortOf = !v.testing && in.awake < v.target;
    v.shownNumber = v.testing ? std::max(in.total - in.answering - in.failing, 0) : v.running;
    v.faster = v.handPicked || v.testing ? 0 : in.fasterOutside;
    v.sleeping = v.testing ? 0 : std::max(in.total - v.running, 0);
    // Checked in priority order. Example: keep 5, total 20, awake 3 and not testing give target 5
    // and shortOf, so the mode is "short".
    if (v.handPicked)
        v.mode = QStringLiteral("chosen");
    else if (v.shortOf)
        v.mode = QStringLiteral("short");
    else if (v.target > 0 && v.keeping)
        v.mode = QStringLiteral("top");
    else if (v.working)
        v.mode = QStringLiteral("working");
    else
        v.mode = QStringLiteral("all");
    return v;
}

double runBarShare(int n, int total)
{
    if (n < 1 || total < 1)
        return 0;
    // Example: n 1 of total 100 is 0.01, raised to 0.025 so that a single run stays visible on the
    // bar.
    return std::clamp(std::max(double(n) / double(total), 0.025), 0.0, 1.0);
}

KeepTopActionLook keepTopActionLook(bool hasProfile, bool hasKeepTags, int keep, int count, bool offersKeepTop)
{
    KeepTopActionLook look;
    if (!hasProfile)
        return look;
    look.inForce = hasKeepTags || keep == -2 || (keep >= 1 && keep < count);
    look.visible = look.inForce || offersKeepTop;
    return look;
}

} // namespace wendrake
