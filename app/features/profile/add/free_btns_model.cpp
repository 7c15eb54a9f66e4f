/*
 * Drives the free-profiles grid from two providers of the container that ContainerModel gives: the
 * whole list and the list filtered by region. containerSet subscribes to both, and each change
 * emits changed. status and message follow the filtered list, while tiles and add index the whole
 * list in the same order. Adding runs addAfterConsent: the link's scheme is checked, the consent
 * dialog is shown, and then the profile is added as a manual entry with overrides derived from it.
 */
#include "free_btns_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "core/localization/translations.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/profile/add/model/free_profile_model.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/free_profiles_notifier.h"
#include "features/settings/data/config_options.h"

#include <QPointer>
#include <QUrl>

namespace wendrake {

namespace {

QCoro::Task<void> addAfterConsent(QPointer<ProviderContainer> container, FreeProfile profile, bool persian)
{
    // The container may be gone by the time the coroutine runs.
    if (!container)
        co_return;
    // The list comes from outside: only a web address is offered for adding.
    if (!freeProfileLinkAccepted(profile.sublink)) {
        // Only the scheme is logged, cut to 32 characters, never the link itself.
        appLogger(QStringLiteral("FreeBtns")).warning(QStringLiteral("free profile link refused, scheme [%1]")
                                                          .arg(QUrl(profile.sublink).scheme().left(32)));
        container->read(inAppNotificationControllerProvider)
            ->showErrorToast(L10n::instance()->translations().text(QStringLiteral("pages.profileDetails.form.invalidUrl")));
        co_return;
    }
    const auto dialogs = container->read(dialogNotifierProvider);
    const QString consent = profile.consent.of(persian);
    const QString title = profile.title.of(persian);
    const bool accepted = co_await dialogs->showFreeProfileConsent(consent, title);
    // The container is checked again because it may have been destroyed while the dialog was open.
    if (!accepted || !container)
        co_return;
    const auto adder = container->read(addProfileNotifierProvider);
    // The name and texts follow the locale taken when the tile was clicked, not the current one.
    const UserOverride userOverride = freeProfileUserOverride(profile, persian);
    co_await adder->addManual(profile.sublink, userOverride);
}

} // namespace

FreeBtnsModel::FreeBtnsModel(QObject *parent) : ContainerModel(parent)
{
    connect(L10n::instance(), &L10n::changed, this, &FreeBtnsModel::changed);
}

bool FreeBtnsModel::persian()
{
    return L10n::instance()->translations().locale() == AppLocale::fa;
}

void FreeBtnsModel::containerSet()
{
    // The old subscriptions are cleared first, so removing the container leaves no listener on the
    // previous one.
    m_allLink = Subscription();
    m_filteredLink = Subscription();
    if (ProviderContainer *c = providers()) {
        m_allLink = c->listen(freeProfilesNotifierProvider, [this](const auto &, const auto &) { emit changed(); });
        m_filteredLink =
            c->listen(freeProfilesFilteredByRegionProvider, [this](const auto &, const auto &) { emit changed(); });
    }
    emit changed();
}

std::optional<std::vector<FreeProfile>> FreeBtnsModel::all() const
{
    if (!providers())
        return std::nullopt;
    // A list that is still loading or failed gives nullopt, the same as having no container.
    const AsyncValue<FreeProfileList> list = providers()->read(freeProfilesNotifierProvider);
    if (!list.value())
        return std::nullopt;
    return list.value()->profiles;
}

QString FreeBtnsModel::status() const
{
    if (!providers())
        return QStringLiteral("loading");
    // Loading is tested before error, and only after both is the value read, so a value exists
    // whenever profiles is reached.
    const AsyncValue<FreeProfileList> filtered = providers()->read(freeProfilesFilteredByRegionProvider);
    if (filtered.isLoading())
        return QStringLiteral("loading");
    if (filtered.hasError())
        return QStringLiteral("error");
    return filtered.value()->profiles.empty() ? QStringLiteral("empty") : QStringLiteral("data");
}

QString FreeBtnsModel::message() const
{
    const Translations &t = L10n::instance()->translations();
    const QString s = status();
    // Only "error" and "empty" have a message; "loading" and "data" give the empty text.
    if (s == QLatin1String("error"))
        return t.text(QStringLiteral("pages.profiles.failedToLoad"));
    if (s != QLatin1String("empty"))
        return {};
    // An empty filtered list is told apart from an empty whole list. Suppose the whole list has
    // three profiles but none match: the message names the region. If the whole list is missing or
    // empty, the general not-found text is used.
    const std::optional<std::vector<FreeProfile>> whole = all();
    if (!whole || whole->empty())
        return t.text(QStringLiteral("pages.profiles.freeSubNotFound"));
    // The region is the name of the configured region option's value.
    const QString region = enumName(providers()->read(ConfigOptions::region)->state());
    return t.text(QStringLiteral("pages.profiles.freeSubNotFoundForRegion"), {{QStringLiteral("region"), region}});
}

QVariantList FreeBtnsModel::tiles() const
{
    QVariantList out;
    const std::optional<std::vector<FreeProfile>> whole = all();
    // Tiles exist only while the filtered status is "data", but they come from the whole list, so
    // a tile's index matches the one add uses.
    if (!whole || status() != QLatin1String("data"))
        return out;
    const Translations &t = L10n::instance()->translations();
    const bool fa = persian();
    for (const FreeProfile &p : *whole) {
        QVariantList features;
        const auto feature = [&features](const QString &label, const char *icon) {
            features.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("icon"), QString::fromLatin1(icon)}});
        };
        // Warp and Psiphon share the shield icon, and a profile that needs both shows two entries.
        if (p.needs("warp_over_proxies"))
            feature(t.text(QStringLiteral("common.warp")), "shieldPlus");
        if (p.needs("psiphon_over_proxies"))
            feature(t.text(QStringLiteral("common.psiphon")), "shieldPlus");
        if (p.needs("fragment"))
            feature(t.text(QStringLiteral("common.fragment")), "scissors");
        out.append(QVariantMap{
            {QStringLiteral("title"), p.title.of(fa)},
            {QStringLiteral("tags"), p.tags.of(fa).join(QStringLiteral(" · "))},
            {QStringLiteral("features"), features},
        });
    }
    return out;
}

int FreeBtnsModel::columns(double windowWidth) const
{
    const std::optional<std::vector<FreeProfile>> whole = all();
    // Examples: 500 pixels with three profiles gives 2; 400 pixels gives 1; 500 pixels with one
    // profile gives 1.
    return windowWidth > 456 && whole && whole->size() >= 2 ? 2 : 1;
}

void FreeBtnsModel::add(int index)
{
    const std::optional<std::vector<FreeProfile>> whole = all();
    // An index outside the whole list, or a list that is not loaded, does nothing.
    if (!whole || index < 0 || std::size_t(index) >= whole->size())
        return;
    // The profile is copied into the coroutine, so later list changes do not affect this add.
    launchDetached(addAfterConsent(QPointer<ProviderContainer>(providers()), (*whole)[std::size_t(index)], persian()));
}

} // namespace wendrake
