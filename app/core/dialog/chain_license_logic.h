#pragma once

#include "core/localization/text_types.h"
#include "singbox/model/singbox_config_enum.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace wendrake {

// The consent dialog of an outside hop: every service other than WARP is Psiphon.
ChainMode chainLicenseService(const QString &name);

// The link key of a tap of the consent text ("tos" or "privacy"), e.g. "warp-terms-of-service".
QString chainLicenseLinkKey(ChainMode service, const QString &tap);
// The address of a document in the service's own table; none for a key of another service.
std::optional<QUrl> chainLicenseAddress(ChainMode service, const QString &key);

// The consent text as rich text: each link blue, green while its keyboard stop has the focus
// (`focusedTap`), and bold and underlined for Psiphon.
QString chainLicenseHtml(const RichText &description, ChainMode service, const QString &focusedTap);

} // namespace wendrake
