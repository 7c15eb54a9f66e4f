#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/profile/model/profile_entity.h"
#include "features/proxy/keep_top/profile_proxies.h"

#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace wendrake {

// Writes a profile's keep-top choice into its user override and reconnects when that profile is
// the active one. Holds no state: every command starts from the profile it is given.
class KeepTopNotifier : public Notifier {
    Q_OBJECT
public:
    using CountryCounts = std::vector<std::pair<QString, int>>;

    explicit KeepTopNotifier(ProviderContainer &container);

    QCoro::Task<void> set(ProfileEntity profile, int keep, std::optional<bool> quick = std::nullopt,
                          std::optional<QStringList> countries = std::nullopt);
    QCoro::Task<void> setTags(ProfileEntity profile, QStringList tags);
    QCoro::Task<void> setPinned(ProfileEntity profile, QString tag, bool pinned);
    QCoro::Task<void> wakeAll(ProfileEntity profile);
    QCoro::Task<void> restore(ProfileEntity profile);
    // While the profile is the active one, reconnects it with every proxy awake, as wakeAll would
    // store it, and stores nothing: the stored choice survives whatever happens next.
    QCoro::Task<void> wakeUnsaved(ProfileEntity profile);
    // While the profile is the active one, reconnects it as it is stored.
    QCoro::Task<void> reconnectStored(ProfileEntity profile);
    // True when the user chose tags and they were stored.
    QCoro::Task<std::expected<bool, QString>> pick(ProfileEntity profile);
    // (country, proxies) of the profile, most proxies first.
    QCoro::Task<std::expected<CountryCounts, QString>> countries(ProfileEntity profile);
    // Asks through the keep-top dialog and stores the answer: keep 0 goes on to pick.
    QCoro::Task<void> choose(ProfileEntity profile, int count);

private:
    QCoro::Task<void> save(ProfileEntity profile, UserOverride userOverride);
    QCoro::Task<ProfileProxiesResult> proxiesOf(const ProfileEntity &profile);
    QCoro::Task<void> reconnectActive(ProfileEntity profile, std::optional<UserOverride> userOverride);

    QPointer<ProviderContainer> m_container;
};

// The country order between equal counts: these first, then by code.
int popularCountryRank(const QString &code);

extern const Provider<std::shared_ptr<KeepTopNotifier>> keepTopNotifierProvider;

} // namespace wendrake
