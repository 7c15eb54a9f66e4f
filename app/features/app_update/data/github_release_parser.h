#pragma once

#include "features/app_update/model/remote_version_entity.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>

namespace wendrake {

// A release object whose fields have types the check cannot use.
class ReleaseFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the release objects of the code-hosting service's release list.
class GithubReleaseParser {
public:
    // None for a draft or a tag that is no version; throws ReleaseFormatError for a field of the
    // wrong type, a page address that is not http or https, or a time that is not ISO 8601.
    static std::optional<RemoteVersionEntity> parse(const nlohmann::json &release);
    // The change-log section of release notes, at most 4000 characters and a mark; none when the
    // notes have no such section.
    static std::optional<QString> changelog(const QString &body);
};

} // namespace wendrake
