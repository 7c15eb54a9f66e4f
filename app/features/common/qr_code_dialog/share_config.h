#pragma once

#include <QString>

#include <optional>

namespace wendrake {

// Longest configuration offered for the clipboard, in UTF-16 code units.
inline constexpr qsizetype kMaxClipboardConfigLength = 4 * 1024 * 1024;
// Longest compact configuration shown as a QR code.
inline constexpr qsizetype kMaxQrConfigLength = 1000;

// The UTF-8 size: "512 B", "1.5 KB", "2.0 MB".
QString formatConfigSize(const QString &config);
// A file name for the configuration of `name`: characters file systems refuse, control and
// direction-override characters become "_", long names are cut; "profile" when nothing is left.
QString configFileName(const QString &name);
// The configuration as JSON without white space, when it is JSON and at most 1000 long.
std::optional<QString> compactConfigForQr(const QString &config);
// The configuration without the users and passwords of its inbounds (our own proxies' accounts);
// outbounds stay whole. Text that is not a JSON object comes back as it was.
QString withoutInboundCredentials(const QString &config);
// Puts the text on the clipboard; true only when the clipboard then holds it.
bool copyTextToClipboard(const QString &text);

} // namespace wendrake
