#pragma once

#include <QString>
#include <QStringList>

namespace wendrake {

// What the keep-top footer derives from the active profile and the group shown.
struct KeepTopFooterInput {
    int total = 0;
    int keep = 5;
    bool hasKeepTags = false;
    QStringList countries;
    int awake = 0;
    bool picking = false;
    int failing = 0;
    int answering = 0;
    // fasterOutsideRegions of the group and the countries.
    int fasterOutside = 0;
    bool offersKeepTop = false;
};

struct KeepTopFooterValues {
    bool shown = false;
    bool handPicked = false, working = false, keeping = false, testing = false, shortOf = false;
    int running = 0, target = 0, shownNumber = 0, faster = 0, sleeping = 0;
    // "chosen", "short", "top", "working" or "all".
    QString mode;
};

KeepTopFooterValues keepTopFooterValues(const KeepTopFooterInput &in);

// The share of n in total for the run bar: 0 when n < 1 or total < 1, else at least 2.5 %.
double runBarShare(int n, int total);

// Whether the app bar's keep-top button shows, and filled (keep-top in force).
struct KeepTopActionLook {
    bool visible = false;
    bool inForce = false;
};
KeepTopActionLook keepTopActionLook(bool hasProfile, bool hasKeepTags, int keep, int count, bool offersKeepTop);

} // namespace wendrake
