#pragma once

#include "core/model/region.h"
#include "core/provider/provider.h"
#include "region_detector.h"

#include <QPointer>

#include <QCoro/QCoroTask>

namespace wendrake {

// Where the automatic selection reads the time zone and the locale; tests fix it.
extern const Provider<RegionSource> regionSourceProvider;

// What the introduction remembers for as long as the program runs, whichever page is shown.
class IntroSelection : public QObject {
    Q_OBJECT
public:
    // Set once the first page started the automatic selection.
    bool autoSelectionStarted = false;
    // The user picked a region by hand: nothing automatic touches it again.
    bool ownRegion = false;
    // The user picked a language by hand: the automatic selection's late result leaves it.
    bool ownLanguage = false;
    // The running automatic selection, for tests to wait on.
    bool autoSelectionRunning = false;

signals:
    void autoSelectionFinished();
};
extern const Provider<std::shared_ptr<IntroSelection>> introSelectionProvider;

namespace intro {

// Stores the region, then drops the stored direct DNS address so that its region default applies.
QCoro::Task<void> setRegion(QPointer<ProviderContainer> container, Region region);

// Detects region and language (time zone and locale, else the IP lookup) and applies what the
// user has not chosen by hand meanwhile. Never fails: every error is logged.
QCoro::Task<void> autoSelectRegion(QPointer<ProviderContainer> container);

// Starts the automatic selection unless it ran already in this program.
void startAutoSelectionOnce(QPointer<ProviderContainer> container);

} // namespace intro

} // namespace wendrake
