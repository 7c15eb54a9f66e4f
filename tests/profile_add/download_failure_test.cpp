/*
 * Unit tests of the pure functions behind the download-failure dialog: the colour tone chosen for
 * each problem side, the three-stop "where it stopped" path, the technical and copied texts, and
 * the round trip through a property map. Colours come from a scheme built from the theme seed, and
 * English strings come from a default Translations. Each function is called directly with
 * hand-built ProfileFailure::Download values.
 */
#include "features/profile/widget/download_failure_logic.h"

#include "core/localization/translations.h"

#include <QSet>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using Mark = DownloadPathStop::Mark;

// Builds the app's light or dark scheme from the seed colour, so the expected colours match what
// the widget uses.
AppColorScheme scheme(bool dark)
{
    return AppColorScheme::fromSeed(QColor::fromRgba(kThemeSeedColor), dark);
}

// Takes the colour by value, so the caller's colour is left unchanged.
QColor alpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

// The status and the detail are optional, so a test can build a failure that has no code or no
// details.
ProfileFailure::Download failure(DownloadProblem problem, std::optional<int> status = std::nullopt, QString detail = {})
{
    ProfileFailure::Download f;
    f.problem = problem;
    f.statusCode = status;
    f.detail = std::move(detail);
    return f;
}

TEST(DownloadFailure, ToneFollowsTheSide)
{
    const AppColorScheme s = scheme(false);
    // Each side maps to a triple of container, text-on-container and accent colour. Unknown uses
    // the neutral surface colours.
    EXPECT_EQ(DownloadTone::of(DownloadProblemSide::provider, s),
              (DownloadTone{s.tertiaryContainer, s.onTertiaryContainer, s.tertiary}));
    EXPECT_EQ(DownloadTone::of(DownloadProblemSide::subscription, s),
              (DownloadTone{s.primaryContainer, s.onPrimaryContainer, s.primary}));
    EXPECT_EQ(DownloadTone::of(DownloadProblemSide::network, s),
              (DownloadTone{s.errorContainer, s.onErrorContainer, s.error}));
    EXPECT_EQ(DownloadTone::of(DownloadProblemSide::unknown, s),
              (DownloadTone{s.surfaceContainerHighest, s.onSurfaceVariant, s.outline}));
    // Every problem has a badge of its own.
    QSet<QString> icons;
    for (int i = 0; i < DownloadProblem::count; ++i)
        icons.insert(downloadBadgeIcon(DownloadProblem::at(i)));
    // Distinct icons go into the set, so a shared icon would make its size smaller than the number
    // of problems.
    EXPECT_EQ(icons.size(), DownloadProblem::count);
}

TEST(DownloadFailure, PathPerProblem)
{
    const Translations t;
    // The checks run once per theme because the green used for passed stops differs between light
    // and dark.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppColorScheme s = scheme(dark);
        const QColor green = QColor::fromRgba(dark ? 0xFF81C784 : 0xFF2E7D32);

        // Stopped at the server, on the subscription's side.
        const DownloadTone blue = DownloadTone::of(DownloadProblemSide::subscription, s);
        const DownloadPath notFound = downloadPathOf(DownloadProblem::notFound, blue, s, t);
        EXPECT_EQ(notFound.stops[2].icon, QStringLiteral("ticket"));
        EXPECT_EQ(notFound.stops[2].label, QStringLiteral("Your subscription"));
        // Stops before the failing one are marked passed: a green check, a green icon on a circle
        // of 12% green, and a plain label.
        for (int i : {0, 1}) {
            EXPECT_EQ(notFound.stops[i].mark, Mark::check);
            EXPECT_EQ(notFound.stops[i].markFill, green);
            EXPECT_EQ(notFound.stops[i].iconColor, green);
            EXPECT_EQ(notFound.stops[i].circle, alpha(green, 0.12));
            EXPECT_EQ(notFound.stops[i].labelColor, s.onSurfaceVariant);
            EXPECT_FALSE(notFound.stops[i].bold);
        }
        // The failing stop is drawn with the tone's accent, its icon in the container colour, and
        // a bold label.
        EXPECT_EQ(notFound.stops[2].mark, Mark::cross);
        EXPECT_EQ(notFound.stops[2].circle, s.primary);
        EXPECT_EQ(notFound.stops[2].iconColor, s.primaryContainer);
        EXPECT_EQ(notFound.stops[2].labelColor, s.primary);
        EXPECT_TRUE(notFound.stops[2].bold);
        // The connector between two passed stops is green at 0.8 alpha. The connector that leads
        // into the failing stop takes the accent at 0.8.
        EXPECT_EQ(notFound.connectors[0], alpha(green, 0.8));
        EXPECT_EQ(notFound.connectors[1], alpha(s.primary, 0.8));
        EXPECT_EQ(notFound.label, QStringLiteral("Where it stopped: Your subscription"));

        // A provider-side failure names the provider's server.
        const DownloadPath refused =
            downloadPathOf(DownloadProblem::refused, DownloadTone::of(DownloadProblemSide::provider, s), s, t);
        EXPECT_EQ(refused.stops[2].icon, QStringLiteral("server"));
        EXPECT_EQ(refused.label, QStringLiteral("Where it stopped: VPN provider"));

        // Stopped on the device: nothing green, both connectors faded.
        const DownloadTone red = DownloadTone::of(DownloadProblemSide::network, s);
        const DownloadPath offline = downloadPathOf(DownloadProblem::noInternet, red, s, t);
        // When the first stop fails, the stops after it have no mark and outline icons, and both
        // connectors are faded to outline at 0.3 alpha.
        EXPECT_EQ(offline.stops[0].mark, Mark::cross);
        EXPECT_EQ(offline.stops[0].circle, s.error);
        for (int i : {1, 2}) {
            EXPECT_EQ(offline.stops[i].mark, Mark::none);
            EXPECT_EQ(offline.stops[i].iconColor, s.outline);
        }
        EXPECT_EQ(offline.connectors[0], alpha(s.outline, 0.3));
        EXPECT_EQ(offline.connectors[1], alpha(s.outline, 0.3));
        EXPECT_EQ(offline.label, QStringLiteral("Where it stopped: Your device"));

        // dns fails at stop 1: the connector into it is red, and the connector after it is faded.
        const DownloadPath dns = downloadPathOf(DownloadProblem::dns, red, s, t);
        EXPECT_EQ(dns.label, QStringLiteral("Where it stopped: Internet"));
        EXPECT_EQ(dns.connectors[0], alpha(s.error, 0.8));
        EXPECT_EQ(dns.connectors[1], alpha(s.outline, 0.3));

        // Unknown: neutral, no mark, no label.
        const DownloadPath unknown =
            downloadPathOf(DownloadProblem::unknown, DownloadTone::of(DownloadProblemSide::unknown, s), s, t);
        // The unknown problem marks no stop, so the path shows no failure point and the label is
        // empty.
        for (const DownloadPathStop &stop : unknown.stops) {
            EXPECT_EQ(stop.mark, Mark::none);
            EXPECT_EQ(stop.iconColor, s.outline);
            EXPECT_FALSE(stop.bold);
        }
        EXPECT_TRUE(unknown.label.isEmpty());
    }
}

TEST(DownloadFailure, TechnicalAndCopiedText)
{
    const Translations t;
    const QString caption = QStringLiteral("Failed to add profile");

    const auto notFound = failure(DownloadProblem::notFound, 404);
    // With a status and no detail, the technical text is a single line.
    EXPECT_EQ(downloadTechnicalText(notFound, t), QStringLiteral("Error code: 404"));
    EXPECT_EQ(downloadCopyText(notFound, caption, t),
              QStringLiteral("Failed to add profile\n\nSubscription not found\n\n"
                             "There’s no subscription at this link.\n\n"
                             "• Check that you copied the whole link\n"
                             "• Ask your VPN provider for a new link: the subscription may have been removed\n\n"
                             "Error code: 404"));

    // No status: "?" in the code, 500 in the explanation.
    const auto server = failure(DownloadProblem::serverError, std::nullopt, QStringLiteral("HTTP 5xx from origin"));
    // A missing status is shown as "?", and the detail follows on its own line.
    EXPECT_EQ(downloadTechnicalText(server, t), QStringLiteral("Error code: ?\nHTTP 5xx from origin"));
    const QString copied = downloadCopyText(server, caption, t);
    EXPECT_TRUE(copied.contains(QStringLiteral("(code 500)"))) << copied.toStdString();
    // When there is a detail, the copied text ends with a "Details:" block after the error code
    // line.
    EXPECT_TRUE(copied.endsWith(QStringLiteral("Error code: ?\n\nDetails:\nHTTP 5xx from origin")));

    // A long detail is copied as it is.
    const QString longDetail(10'000, u'x');
    const auto unknown = failure(DownloadProblem::unknown, std::nullopt, longDetail);
    EXPECT_TRUE(downloadCopyText(unknown, caption, t).endsWith(QStringLiteral("Details:\n") + longDetail));
    // Unknown with no status shows "UNKNOWN" as its code.
    EXPECT_EQ(downloadTechnicalText(unknown, t), QStringLiteral("Error code: UNKNOWN\n") + longDetail);
}

TEST(DownloadFailure, PropertiesRoundTrip)
{
    // The cases cover a detail, a missing status and a status of zero; each must come back equal
    // after passing through the property map.
    for (const auto &f : {failure(DownloadProblem::notFound, 404, QStringLiteral("d")), failure(DownloadProblem::dns),
                          failure(DownloadProblem::serverError, 0)}) {
        const ProfileFailure::Download back = downloadFailureOf(downloadFailureProperties(f));
        EXPECT_EQ(back, f);
    }
    // An index out of range is unknown.
    EXPECT_EQ(downloadFailureOf({{QStringLiteral("problem"), 99}}).problem, DownloadProblem::unknown);
}

} // namespace
} // namespace wendrake
