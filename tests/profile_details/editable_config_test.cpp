// The reduction of a profile's configuration to its proxies, and what is offered as plain text.
#include "features/profile/details/editable_config.h"
#include "features/profile/widget/slider_text.h"

#include "core/localization/translations.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

// Only proxy outbounds survive, in their original order. Dropped: the selector and urltest groups,
// the dns and block entries, the direct entries tagged direct, bypass and direct-fragment, entries
// with no type or a null type, and items that are not objects. A direct entry with any other tag
// is kept, and endpoints are copied as they are.
TEST(EditableConfig, KeepsOnlyTheProxiesInTheirOrder)
{
    const QString generated = QStringLiteral(R"({"log": {"level": "warn"},
      "outbounds": [
        {"type": "selector", "tag": "select", "outbounds": ["a", "b"]},
        {"type": "vless", "tag": "a", "server": "1.1.1.1"},
        {"type": "urltest", "tag": "auto"},
        {"type": "dns", "tag": "dns-out"},
        {"type": "direct", "tag": "direct"},
        {"type": "direct", "tag": "bypass"},
        {"type": "direct", "tag": "direct-fragment"},
        {"type": "block", "tag": "block"},
        {"type": "direct", "tag": "my-direct"},
        {"tag": "no-type"},
        {"type": null, "tag": "null-type"},
        "not an object",
        {"type": "trojan", "tag": "b"}
      ],
      "endpoints": [{"type": "wireguard", "tag": "wg"}],
      "route": {"final": "select"}})");
    const EditableConfig reduced = editableConfig(generated);
    ASSERT_TRUE(reduced.isJson);
    // The output has a fixed layout: compact objects, a space after "outbounds":, and a space
    // before the closing brace.
    EXPECT_EQ(reduced.text.toStdString(),
              R"({"outbounds": [{"type":"vless","tag":"a","server":"1.1.1.1"},{"type":"direct","tag":"my-direct"},)"
              R"({"type":"trojan","tag":"b"}],"endpoints":[{"type":"wireguard","tag":"wg"}] })");

    // When outbounds are missing or are not an array, the result is still JSON, with both arrays
    // empty.
    EXPECT_EQ(editableConfig(QStringLiteral(R"({"route": {}})")).text, R"({"outbounds": [],"endpoints":[] })");
    EXPECT_EQ(editableConfig(QStringLiteral(R"({"outbounds": 5, "endpoints": null})")).text,
              R"({"outbounds": [],"endpoints":[] })");
}

TEST(EditableConfig, AnythingElseIsOfferedUnchangedAsPlainText)
{
    // Each of these is given back unchanged as plain text: a top level that is not an object, an
    // empty string, endpoints that are not an array, a number out of range, and a repeated key.
    const char *texts[] = {
        "[1, 2]", "42", "vless://x@h:1#a", "", R"({"endpoints": {}})", R"({"a": 1e400})", R"({"a": 1, "a": 2})",
    };
    for (const char *text : texts) {
        const EditableConfig config = editableConfig(QString::fromUtf8(text));
        EXPECT_FALSE(config.isJson) << text;
        EXPECT_EQ(config.text, QString::fromUtf8(text));
    }
    // 100,000 opening braces must be refused as plain text, not parsed into a very deep document.
    const QString deep = QString(100000, u'{');
    EXPECT_FALSE(editableConfig(deep).isJson);
}

TEST(SliderText, HoursDaysAndAuto)
{
    const Translations en;
    const struct {
        int hours;
        const char *text;
    } cases[] = {{0, "Auto"}, {1, "1 hour"}, {5, "5 hours"}, {24, "1 day "}, {25, "1 day 1 hour"},
                 {48, "2 days "}, {96, "4 days "}, {120, "5 days "}};
    for (const auto &c : cases)
        EXPECT_EQ(genSliderText(en, c.hours), QString::fromUtf8(c.text)) << c.hours;
}

} // namespace
} // namespace wendrake
