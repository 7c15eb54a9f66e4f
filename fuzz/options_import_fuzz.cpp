// libFuzzer target for what an import reads from outside: the exported options document (the
// import's reader, then the core's reader over it) and the payload of a rule link.
#include "quorvelcore/route_rule_json.h"
#include "singbox/model/options_document.h"
#include "singbox/model/singbox_config_option.h"

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using wendrake::OptionJson;

// Every dotted key of a full document, as the import looks them up.
void collectKeys(const OptionJson &object, const QString &prefix, QStringList &out)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix + QString::fromStdString(it.key());
        out << key;
        if (it->is_object() && key != QStringLiteral("route-rule"))
            collectKeys(*it, key + QLatin1Char('.'), out);
    }
}

const QStringList &documentKeys()
{
    static const QStringList keys = [] {
        wendrake::SingboxConfigOption full;
        full.unblocker.warp.scanner = wendrake::SingboxWarpScannerOption{};
        full.unblocker.warp.masque = wendrake::SingboxWarpMasqueOption{};
        full.unblocker.warp.awg = wendrake::SingboxWarpAwgOption{};
        QStringList out;
        collectKeys(full.toJson(), QString(), out);
        return out;
    }();
    return keys;
}

void optionsDocument(std::string_view text)
{
    OptionJson document;
    try {
        document = wendrake::parseOptionsDocument(text);
    } catch (const std::invalid_argument &) {
        return;
    }
    for (const QString &key : documentKeys())
        if (const OptionJson *value = wendrake::findOptionsMember(document, key))
            (void)value->dump(-1, ' ', false, OptionJson::error_handler_t::replace);
    const auto read = wendrake::SingboxConfigOption::fromJson(document);
    if (!read)
        return;
    // What the reader took, the writer gives back the same way.
    const auto again = wendrake::SingboxConfigOption::fromJson(read->toJson());
    if (!again || !(*again == *read))
        __builtin_trap();
    wendrake::removeOptionsMember(document, QStringLiteral("unblocker.warp.license-key"));
}

void rulePayload(std::string_view payload)
{
    const auto rule = wendrake::routeRuleFromLinkPayload(payload);
    if (!rule)
        return;
    const std::string numbered = wendrake::routeRuleToNumberedJson(*rule);
    const auto back = wendrake::routeRuleFromLinkPayload(wendrake::routeRuleToLinkPayload(*rule));
    if (!back || wendrake::routeRuleToNumberedJson(*back) != numbered)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    google::protobuf::SetLogHandler(nullptr);
    (void)documentKeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the options document (even) or the rule payload (odd).
    const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        optionsDocument(rest);
    else
        rulePayload(rest);
    return 0;
}
