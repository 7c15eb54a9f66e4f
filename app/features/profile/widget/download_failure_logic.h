#pragma once

#include "core/theme/app_theme.h"
#include "features/profile/model/profile_failure.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

namespace wendrake {

class Translations;

// The three colours a download failure is drawn in, by whose side the problem is on.
struct DownloadTone {
    QColor container;
    QColor onContainer;
    QColor accent;
    bool operator==(const DownloadTone &) const = default;
    static DownloadTone of(DownloadProblemSide side, const AppColorScheme &scheme);
};

// The name of the badge's symbol.
QString downloadBadgeIcon(DownloadProblem problem);

// One stop of the way device → internet → provider.
struct DownloadPathStop {
    enum class Mark { none, check, cross };
    QString icon;
    QString label;
    QColor circle;
    QColor iconColor;
    Mark mark = Mark::none;
    QColor markFill;
    QColor labelColor;
    bool bold = false;
    bool operator==(const DownloadPathStop &) const = default;
};

struct DownloadPath {
    std::array<DownloadPathStop, 3> stops;
    // The lines leading into stops 1 and 2.
    std::array<QColor, 2> connectors;
    // What assistive technologies read for the whole strip; empty when the stop is unknown.
    QString label;
    bool operator==(const DownloadPath &) const = default;
};

QColor downloadSuccessGreen(bool dark);
DownloadPath downloadPathOf(DownloadProblem problem, const DownloadTone &tone, const AppColorScheme &scheme,
                            const Translations &t);

// "Error code: <code>", then the detail on its own line when there is one.
QString downloadTechnicalText(const ProfileFailure::Download &failure, const Translations &t);
// The caption, the title and the full explanation, a blank line between each.
QString downloadCopyText(const ProfileFailure::Download &failure, const QString &caption, const Translations &t);

// The dialog's properties for a failure: {problem, statusCode (-1 for none), detail}.
QVariantMap downloadFailureProperties(const ProfileFailure::Download &failure);
ProfileFailure::Download downloadFailureOf(const QVariantMap &properties);

} // namespace wendrake
