/*
 * Turns a download failure into what its dialog draws: a colour tone by the problem's side, a
 * badge symbol name, a three-stop path with colours and marks for each stop, the technical and
 * clipboard texts, and a round trip between the failure and a map of dialog properties. The tone
 * from DownloadTone::of feeds downloadPathOf, which paints stops before the failed one green, the
 * failed one in the tone's accent and the rest in the outline colour.
 */
#include "download_failure_logic.h"

#include "core/localization/translations.h"

namespace wendrake {

DownloadTone DownloadTone::of(DownloadProblemSide side, const AppColorScheme &s)
{
    switch (side) {
    case DownloadProblemSide::provider:
        return {s.tertiaryContainer, s.onTertiaryContainer, s.tertiary};
    case DownloadProblemSide::subscription:
        return {s.primaryContainer, s.onPrimaryContainer, s.primary};
    case DownloadProblemSide::network:
        return {s.errorContainer, s.onErrorContainer, s.error};
    // unknown, like any value the switch does not list, falls through to the neutral surface
    // colours below.
    case DownloadProblemSide::unknown:
        break;
    }
    return {s.surfaceContainerHighest, s.onSurfaceVariant, s.outline};
}

QString downloadBadgeIcon(DownloadProblem problem)
{
    switch (problem) {
    case DownloadProblem::serverError:
        return QStringLiteral("server");
    case DownloadProblem::notFound:
        return QStringLiteral("linkOff");
    case DownloadProblem::denied:
        return QStringLiteral("doNotEnter");
    case DownloadProblem::tooManyRequests:
        return QStringLiteral("hourglass");
    case DownloadProblem::badStatus:
        return QStringLiteral("report");
    case DownloadProblem::tooLarge:
        return QStringLiteral("box");
    case DownloadProblem::noInternet:
        return QStringLiteral("wifiOff");
    case DownloadProblem::dns:
        return QStringLiteral("globeSearch");
    case DownloadProblem::certificate:
        return QStringLiteral("shieldCross");
    case DownloadProblem::reset:
        return QStringLiteral("blocked");
    case DownloadProblem::tls:
        return QStringLiteral("noEncryption");
    case DownloadProblem::refused:
        return QStringLiteral("cloudOff");
    case DownloadProblem::timeout:
        return QStringLiteral("timerOff");
    // unknown and any unlisted problem get the generic error symbol.
    case DownloadProblem::unknown:
        break;
    }
    return QStringLiteral("errorOutline");
}

QColor downloadSuccessGreen(bool dark)
{
    return QColor::fromRgba(dark ? 0xFF81C784 : 0xFF2E7D32);
}

namespace {
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}
} // namespace

DownloadPath downloadPathOf(DownloadProblem problem, const DownloadTone &tone, const AppColorScheme &scheme,
                            const Translations &t)
{
    // f is the index of the failed stop in stops (device, internet, then provider), or empty when
    // unknown; every colour choice below branches on it.
    const std::optional<int> f = problem.failedStop();
    const QColor green = downloadSuccessGreen(scheme.dark);
    // A subscription-side problem replaces the provider stop with a ticket labelled as the
    // subscription.
    const bool subscription = problem.side() == DownloadProblemSide::subscription;
    const std::array<std::pair<QString, QString>, 3> faces{{
        {QStringLiteral("phone"), t.errors.download.path.device()},
        {QStringLiteral("globe"), t.errors.download.path.internet()},
        subscription ? std::pair{QStringLiteral("ticket"), t.errors.download.side.subscription()}
                     : std::pair{QStringLiteral("server"), t.errors.download.path.provider()},
    }};
    DownloadPath path;
    for (int i = 0; i < 3; ++i) {
        DownloadPathStop &stop = path.stops[static_cast<std::size_t>(i)];
        stop.icon = faces[static_cast<std::size_t>(i)].first;
        stop.label = faces[static_cast<std::size_t>(i)].second;
        const bool failed = f && i == *f;
        // With f = 1, stop 0 is green with a check, stop 1 takes the accent and a cross, and stop
        // 2 stays outline with no mark. With no f, all three are outline and unmarked.
        const QColor colour = !f ? scheme.outline : i < *f ? green : failed ? tone.accent : scheme.outline;
        // The failed stop gets a solid accent circle with its icon in the container colour; the
        // others get a 12% tint of their own colour behind an icon in that colour.
        stop.circle = failed ? tone.accent : withAlpha(colour, 0.12);
        stop.iconColor = failed ? tone.container : colour;
        if (f && i < *f) {
            stop.mark = DownloadPathStop::Mark::check;
            stop.markFill = green;
        } else if (failed) {
            stop.mark = DownloadPathStop::Mark::cross;
            stop.markFill = tone.accent;
        }
        stop.labelColor = failed ? tone.accent : scheme.onSurfaceVariant;
        stop.bold = failed;
    }
    // Connector j leads into stop j. With f = 1, connector 1 is the accent and connector 2 is
    // faint outline; with f = 2, connector 1 is green and connector 2 is the accent. With f = 0 or
    // no f, both are faint outline.
    for (int j = 1; j <= 2; ++j) {
        QColor &line = path.connectors[static_cast<std::size_t>(j - 1)];
        if (!f || j > *f)
            line = withAlpha(scheme.outline, 0.3);
        else if (j < *f)
            line = withAlpha(green, 0.8);
        else
            line = withAlpha(tone.accent, 0.8);
    }
    // Only a known stop produces the accessible label, the translated title, then ": ", then that
    // stop's label; otherwise the label stays empty.
    if (f)
        path.label = t.errors.download.path.title() + QStringLiteral(": ") + path.stops[static_cast<std::size_t>(*f)].label;
    return path;
}

QString downloadTechnicalText(const ProfileFailure::Download &failure, const Translations &t)
{
    // The optional status code is passed into problem.code. The detail is appended on its own line
    // only when it is not empty.
    QString text = t.errors.download.errorCode() + QStringLiteral(": ") + failure.problem.code(failure.statusCode);
    if (!failure.detail.isEmpty())
        text += u'\n' + failure.detail;
    return text;
}

QString downloadCopyText(const ProfileFailure::Download &failure, const QString &caption, const Translations &t)
{
    const PresentationPair pair = ProfileFailure(failure).present(t);
    // A missing message leaves an empty last paragraph after the second blank line.
    return caption + QStringLiteral("\n\n") + pair.type + QStringLiteral("\n\n") + pair.message.value_or(QString());
}

QVariantMap downloadFailureProperties(const ProfileFailure::Download &failure)
{
    // The problem is stored as its integer and an absent status code as -1, which
    // downloadFailureOf reads back as an empty optional.
    return {
        {QStringLiteral("problem"), static_cast<int>(failure.problem)},
        {QStringLiteral("statusCode"), failure.statusCode.value_or(-1)},
        {QStringLiteral("detail"), failure.detail},
    };
}

ProfileFailure::Download downloadFailureOf(const QVariantMap &properties)
{
    ProfileFailure::Download failure;
    const int problem = properties.value(QStringLiteral("problem"), int(DownloadProblem::unknown)).toInt();
    // A negative problem, or one at or past DownloadProblem::count, becomes unknown instead of
    // going through DownloadProblem::at.
    failure.problem = problem >= 0 && problem < DownloadProblem::count ? DownloadProblem::at(problem)
                                                                       : DownloadProblem(DownloadProblem::unknown);
    const int status = properties.value(QStringLiteral("statusCode"), -1).toInt();
    // Any negative status, not only -1, means no status code.
    if (status >= 0)
        failure.statusCode = status;
    failure.detail = properties.value(QStringLiteral("detail")).toString();
    return failure;
}

} // namespace wendrake
