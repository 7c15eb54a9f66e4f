/*
 * Helpers for sharing a profile: a readable size of its UTF-8 text, and a file name made from the
 * profile name. It also gives a compact JSON form for a QR code and a copy with inbound
 * credentials removed. A clipboard copy reports whether the clipboard took the text. The JSON
 * helpers parse without exceptions and fall back, to none or to the input unchanged, when the text
 * is not valid JSON.
 */
#include "share_config.h"

#include "core/logger/logger.h"

#include <QClipboard>
#include <QGuiApplication>

#include <nlohmann/json.hpp>

namespace wendrake {

namespace {

// Bytes of the stem of a suggested file name: file systems take 255 bytes.
constexpr qsizetype kMaxFileStemBytes = 200;

bool refusedInFileName(char32_t c)
{
    switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    // Direction marks and overrides would make the name read otherwise than it is.
    case 0x200E:
    case 0x200F:
    case 0x061C:
        return true;
    default:
        // Control characters, DEL and the bidirectional embedding, override and isolate ranges are
        // refused as well.
        return c <= 0x1F || c == 0x7F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    }
}

} // namespace

QString formatConfigSize(const QString &config)
{
    const qint64 bytes = config.toUtf8().size();
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

QString configFileName(const QString &name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        if (refusedInFileName(c))
            cleaned += u'_';
        else
            cleaned += QString::fromUcs4(&c, 1);
    }
    cleaned = cleaned.trimmed();
    // Cut at a whole character once the UTF-8 form grows too long.
    qsizetype bytes = 0;
    qsizetype cut = 0;
    while (cut < cleaned.size()) {
        // A surrogate pair moves as one step so an emoji is never split; a lone high surrogate at
        // the end moves alone.
        const qsizetype step = cleaned.at(cut).isHighSurrogate() && cut + 1 < cleaned.size() ? 2 : 1;
        const qsizetype size = cleaned.mid(cut, step).toUtf8().size();
        if (bytes + size > kMaxFileStemBytes)
            break;
        bytes += size;
        cut += step;
    }
    // Trimmed again because the cut can leave a trailing blank. An empty or blank-only name ends
    // up as "profile".
    cleaned = cleaned.left(cut).trimmed();
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("profile");
    return cleaned + QStringLiteral(".json");
}

std::optional<QString> compactConfigForQr(const QString &config)
{
    const auto parsed = nlohmann::ordered_json::parse(config.toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    // Indent -1 gives a single line, and invalid UTF-8 inside strings is replaced rather than
    // thrown on. ordered_json keeps the original key order.
    const QString compact = QString::fromStdString(parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (compact.size() > kMaxQrConfigLength)
        return std::nullopt;
    return compact;
}

QString withoutInboundCredentials(const QString &config)
{
    auto parsed = nlohmann::ordered_json::parse(config.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return config;
    const auto inbounds = parsed.find("inbounds");
    if (inbounds == parsed.end() || !inbounds->is_array())
        return config;
    bool changed = false;
    for (auto &inbound : *inbounds) {
        if (!inbound.is_object())
            continue;
        for (const char *key : {"users", "password", "username"})
            changed = inbound.erase(key) > 0 || changed;
    }
    if (!changed)
        return config;
    return QString::fromStdString(parsed.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool copyTextToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // The platform reports no refusal: what it holds afterwards is the answer.
    if (clipboard->text() == text)
        return true;
    appLogger(QStringLiteral("ShareClipboard"))
        .warning(QStringLiteral("the clipboard did not take the text (%1 characters)").arg(text.size()));
    return false;
}

} // namespace wendrake
