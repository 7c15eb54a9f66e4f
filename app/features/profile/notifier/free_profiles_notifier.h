#pragma once

#include "core/preferences/preferences_notifier.h"
#include "core/provider/provider.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace wendrake {

// One entry of the free-profiles document.
struct FreeProfile {
    // The regions it is meant for; empty means every region.
    QStringList region;
    QString titleEn, titleFa;
    QString sublink;
    QStringList tagsEn, tagsFa;
    QString consentEn, consentFa;
    std::optional<QStringList> neededFeatures;
    bool operator==(const FreeProfile &) const = default;
};

struct FreeProfilesModel {
    std::vector<FreeProfile> profiles;
    // Throws std::runtime_error for a missing key or a value of another type.
    static FreeProfilesModel fromJson(const nlohmann::json &object);
    bool operator==(const FreeProfilesModel &) const = default;
};

struct FreeProfileList {
    std::vector<FreeProfile> profiles;
    bool operator==(const FreeProfileList &) const = default;
};

// The address of the public free-profiles document (a build setting).
extern const Provider<QString> freeProfilesAddressProvider;
// Loaded through the core first, then through the HTTP client.
extern const AsyncProvider<FreeProfileList> freeProfilesNotifierProvider;
// The entries meant for the user's region or for every region, in document order.
extern const AsyncProvider<FreeProfileList> freeProfilesFilteredByRegionProvider;

} // namespace wendrake
