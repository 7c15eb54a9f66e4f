/*
 * Backs the QML first-run page. Setting the container subscribes to the stored region and starts
 * the program-wide automatic region and language detection once. Start, language picks and region
 * picks each run as a detached coroutine that copies the container into a guarded pointer before
 * awaiting. Link handling maps focus-stop and tap names to project pages, and it renders catalogue
 * rich texts as HTML whose link colours follow focus.
 */
#include "intro_page_model.h"

#include "core/analytics/analytics_controller.h"
#include "core/app_info/project_links.h"
#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "core/model/enum_traits.h"
#include "core/model/keyboard_const.h"
#include "core/preferences/general_preferences.h"
#include "features/settings/data/config_options.h"
#include "intro_selection.h"
#include "utils/uri_utils.h"

#include <algorithm>

namespace wendrake {

IntroPageModel::IntroPageModel(QObject *parent) : QObject(parent)
{
    // Region labels are translated, so a language change must make QML re-read them.
    QObject::connect(L10n::instance(), &L10n::changed, this, &IntroPageModel::textsChanged);
}

void IntroPageModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    // Drops the old container's subscription before watching the new one, so a replaced container
    // no longer emits regionChanged.
    m_regionWatch = {};
    if (m_container)
        m_regionWatch =
            m_container->watch(ConfigOptions::region, this, [this](const auto &) { emit regionChanged(); });
    // The page's first showing in the program detects region and language by itself.
    if (m_container)
        intro::startAutoSelectionOnce(m_container);
    emit containerChanged();
    // Emitted even when the container became null, so the region text falls back to empty.
    emit regionChanged();
}

QString IntroPageModel::region() const
{
    return m_container ? enumName(m_container->read(ConfigOptions::region)->state()) : QString();
}

QObject *IntroPageModel::regionPreference() const
{
    return m_container ? m_container->read(ConfigOptions::region).get() : nullptr;
}

QStringList IntroPageModel::regionChoices()
{
    QStringList out;
    // Same order as regionLabels, so the tile can pair a name and a label by index.
    for (const Region region : enumValues<Region>())
        out << enumName(region);
    return out;
}

QStringList IntroPageModel::regionLabels() const
{
    QStringList out;
    for (const Region region : enumValues<Region>())
        out << present(region, L10n::instance()->translations());
    return out;
}

void IntroPageModel::start()
{
    // The coroutine is not awaited; its errors reach launchDetached's handling, not the caller.
    launchDetached(startIntro());
}

QCoro::Task<void> IntroPageModel::startIntro()
{
    if (m_starting || !m_container)
        co_return;
    // Never reset, so Start takes effect at most once per model, even after the completion is
    // stored.
    m_starting = true;
    emit startingChanged();
    // startIntro keeps using only this guarded copy after its awaits.
    QPointer<ProviderContainer> container = m_container;
    const auto analytics = container->read(analyticsControllerProvider);
    // An unknown analytics state counts as off: disableAnalytics runs unless the state holds true.
    if (!analytics->state().value().value_or(false)) {
        loggy().info(QStringLiteral("disabling analytics per user request"));
        try {
            co_await analytics->disableAnalytics();
        } catch (const std::exception &e) {
            // A failed opt-out is logged and does not stop the introduction from completing.
            loggy().error(QStringLiteral("could not disable analytics"), QString::fromUtf8(e.what()));
        }
    }
    // The container may have been destroyed during the analytics await.
    if (!container)
        co_return;
    // The router leaves the page once this is stored; the ring stays until then.
    const auto completed = container->read(Preferences::introCompleted);
    co_await completed->update(true);
}

void IntroPageModel::languageChosen(const QString &locale)
{
    if (const auto chosen = appLocaleFromName(locale))
        launchDetached(applyLanguage(*chosen));
}

QCoro::Task<void> IntroPageModel::applyLanguage(AppLocale locale)
{
    if (!m_container)
        co_return;
    QPointer<ProviderContainer> container = m_container;
    const auto selection = container->read(introSelectionProvider);
    // Marked before any await, so a late automatic result already sees the hand-made language.
    selection->ownLanguage = true;
    // A hand-picked region wins over the language's suggestion.
    if (selection->ownRegion)
        co_return;
    const Region current = container->read(ConfigOptions::region)->state();
    // Example: choosing fa while the region is af keeps af; choosing fa with any other region
    // suggests ir; en suggests nothing.
    if (const auto suggested = regionForLocale(locale, current))
        co_await intro::setRegion(container, *suggested);
}

void IntroPageModel::regionChosen(const QString &region)
{
    if (const auto chosen = enumFromName<Region>(region))
        launchDetached(applyRegion(*chosen));
}

QCoro::Task<void> IntroPageModel::applyRegion(Region region)
{
    if (!m_container)
        co_return;
    QPointer<ProviderContainer> container = m_container;
    // Marked first, so a detection still running skips its own region.
    container->read(introSelectionProvider)->ownRegion = true;
    co_await intro::setRegion(container, region);
}

QUrl IntroPageModel::pageOf(const QString &stopOrTap)
{
    // Each page has a keyboard focus-stop name and a rich-text tap name; "tap" is the terms' tap.
    if (stopOrTap == QLatin1String("terms-and-conditions") || stopOrTap == QLatin1String("tap"))
        return ProjectLinks::terms();
    if (stopOrTap == QLatin1String("privacy-policy"))
        return ProjectLinks::privacy();
    if (stopOrTap == QLatin1String("github") || stopOrTap == QLatin1String("tap_source"))
        return ProjectLinks::sourceCode();
    if (stopOrTap == QLatin1String("license") || stopOrTap == QLatin1String("tap_license"))
        return ProjectLinks::license();
    return {};
}

void IntroPageModel::open(const QString &stopOrTap) const
{
    const QUrl page = pageOf(stopOrTap);
    const QString scheme = page.scheme().toLower();
    // An unknown name gives an empty, invalid URL and is logged here instead of being opened.
    if (!page.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        loggy().warning(QStringLiteral("not opening [%1]: not a web page").arg(stopOrTap));
        return;
    }
    launchDetached(UriUtils::tryLaunch(page));
}

bool IntroPageModel::isActivationKey(int key)
{
    // The QML key code is cast to Qt::Key and searched in the activation list.
    return std::ranges::find(KeyboardConst::activate, static_cast<Qt::Key>(key)) != KeyboardConst::activate.end();
}

QColor IntroPageModel::linkColor(bool focused)
{
    return focused ? QColor(0xFF2E7D32) : QColor(0xFF1E6FD9);
}

QString IntroPageModel::linkedText(const QString &key, const QStringList &focusedTaps)
{
    const RichText rich = L10n::instance()->translations().richText(key, {});
    QString out;
    for (const TextSpan &span : rich.spans) {
        // Escaped before the newline replacement, so only the inserted <br> tags are markup.
        QString text = span.text.toHtmlEscaped();
        text.replace(u'\n', QStringLiteral("<br>"));
        if (span.tap.isEmpty()) {
            out += text;
            continue;
        }
        // Example: with focusedTaps ["tap_source"], only spans tapping "tap_source" get the
        // focused colour.
        const QString colour = linkColor(focusedTaps.contains(span.tap)).name();
        // The tap name becomes the href, so the link's activation hands QML the same name that
        // open() and pageOf() take.
        out += QStringLiteral("<a href=\"%1\"><font color=\"%2\">%3</font></a>").arg(span.tap.toHtmlEscaped(), colour, text);
    }
    return out;
}

} // namespace wendrake
