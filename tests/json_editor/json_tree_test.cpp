// The editor's document operations: the text view's writing, searching, the row count down to a
// match, the checked decoding of outside text and the templates' fresh secrets.
#include "features/profile/details/editable_config.h"
#include "features/profile/details/json_editor/json_templates.h"
#include "features/profile/details/json_editor/json_tree.h"

#include <QByteArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using J = JsonDocument;

J parsed(const char *text) { return J::parse(text); }

TEST(JsonTree, StringifyWritesTheTextViewLayoutAndParsesBackUnchanged)
{
    const J small = parsed(R"({"a": {"b": [1, "x", {"c": null}]}, "d": true})");
    // The expected text pins the exact layout, including the spaces after a key that opens a
    // container: three at the first level and five at the second.
    EXPECT_EQ(stringifyData(small).toStdString(),
              "{\n"
              "  \"a\":   {\n"
              "    \"b\":     [\n"
              "      1,\n"
              "      \"x\",\n"
              "      {\n"
              "        \"c\": null\n"
              "      }\n"
              "    ]\n"
              "  },\n"
              "  \"d\": true\n"
              "}");

    // Quotes, reverse solidi and control characters in keys and texts survive the round trip.
    J tricky = J::object();
    tricky["say \"hi\""] = "back\\slash \"quoted\" tab\t nl\n bell\x07";
    // The list mixes a multibyte text, a fraction, a negative number and the largest unsigned
    // 64-bit integer.
    tricky["ctl\x01key"] = J::array({"\xE2\x82\xAC", 1.5, -3, 18446744073709551615ull});
    tricky["empty"] = J::object();
    tricky["none"] = J::array();
    // The round trip goes through the checked decoder, which returns the document or an error
    // text.
    const auto back = decodeEditableJson(stringifyData(tricky).toStdString());
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(*back, tricky);
}

J outbounds()
{
    return parsed(R"({"outbounds": [
        {"type": "vless", "tag": "de-1", "server": "1.2.3.4", "server_port": 443, "tls": {"enabled": true}},
        {"type": "trojan", "tag": "nl-2", "password": "Tagged", "port": 123},
        {"type": "ss", "note": "123", "items": ["tag", "x"]}
    ], "endpoints": []})");
}

TEST(JsonTree, SearchMatchesKeysAndTextValuesButNeverNumbersOrListTexts)
{
    const J document = outbounds();
    // Matching ignores case, and results come in document order.
    const JsonSearch tags = findMatchingKeys(document, QStringLiteral("TAG"));
    // Two "tag" keys and the text "Tagged"; the list element "tag" never matches.
    ASSERT_EQ(tags.results.size(), 3u);
    EXPECT_EQ(jsonPathText(tags.results[0]), "[config, outbounds, 0, tag]");
    EXPECT_EQ(jsonPathText(tags.results[1]), "[config, outbounds, 1, tag]");
    EXPECT_EQ(jsonPathText(tags.results[2]), "[config, outbounds, 1, password]");
    // A value match adds its own key to matchedKeys, so password is there next to tag.
    EXPECT_EQ(tags.matchedKeys, (QSet<QString>{"tag", "password"}));

    // The digits of a number are not found, those of a text are.
    const JsonSearch digits = findMatchingKeys(document, QStringLiteral("123"));
    ASSERT_EQ(digits.results.size(), 1u);
    EXPECT_EQ(jsonPathText(digits.results[0]), "[config, outbounds, 2, note]");
    EXPECT_TRUE(findMatchingKeys(document, QStringLiteral("nothing")).results.empty());
    // A query outside ASCII compares in lower case too.
    const JsonSearch accented = findMatchingKeys(parsed(R"({"Überweg": 1})"), QStringLiteral("üBER"));
    EXPECT_EQ(accented.results.size(), 1u);
}

TEST(JsonTree, GetOffsetCountsTheRowsOfTheCurrentExpansion)
{
    const J document = outbounds();
    QSet<QString> expanded{"[config]", "[config, outbounds]"};
    const JsonPath secondTag{std::string("config"), std::string("outbounds"), std::size_t(1), std::string("tag")};
    // Collapsed outbounds: the walk never reaches the tag, it counts every visible row.
    EXPECT_EQ(getOffset(document, expanded, secondTag), 1 + 1 + 3 + 1);
    expanded.insert("[config, outbounds, 0]");
    expanded.insert("[config, outbounds, 1]");
    // root, outbounds, outbound 0 with its five members, outbound 1, its type and tag.
    EXPECT_EQ(getOffset(document, expanded, secondTag), 1 + 1 + 1 + 5 + 1 + 2);
}

TEST(JsonTree, SummariesOfCollapsedObjectsAndLists)
{
    const J document = outbounds();
    EXPECT_EQ(childSummary(document["outbounds"][0], false), "{vless [de-1]}");
    // Passing true gives an empty summary.
    EXPECT_EQ(childSummary(document["outbounds"][0], true), "");
    // Without a tag, the bracket holds a short plain text of the object, cut off and ended with
    // "...".
    EXPECT_EQ(childSummary(document["outbounds"][2], false), "{ss [{type: ss, note: 123...]}");
    EXPECT_EQ(childSummary(document["outbounds"], true), "[3]");
    EXPECT_EQ(plainText(parsed(R"({"a": "x", "b": [1, 2]})"), 100), "{a: x, b: [1, 2]}");
}

TEST(JsonTree, EditedTextsReadAsNumbersOnlyInTheUsualNotation)
{
    const struct {
        const char *text;
        // A missing number means the text must stay text.
        std::optional<J> number;
    } cases[] = {
        {"42", J(42)},
        {"-7", J(-7)},
        {"3.25", J(3.25)},
        {"1e3", J(1000.0)},
        {"18446744073709551615", J(18446744073709551615ull)},
        {"18446744073709551617", std::nullopt},
        {"1e400", std::nullopt},
        {"1-10", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"1.", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto read = readJsonNumber(QString::fromLatin1(c.text));
        EXPECT_EQ(read, c.number) << c.text;
        // The type is also compared, so "1e3" must read as a floating value while "42" stays an
        // integer.
        if (read && c.number) {
            EXPECT_EQ(read->type(), c.number->type()) << c.text;
        }
    }
}

TEST(EditableJson, OutsideTextThatCouldNotBeWrittenBackUnchangedIsRefused)
{
    // 100,000 levels of nesting, far past kEditableJsonDepth.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        std::string text;
        const char *reason;
    } refused[] = {
        {deep, "nested"},
        {R"({"a": 1e400})", "1e400"},
        {R"({"a": 18446744073709551617})", "18446744073709551617"},
        {R"({"a": 1, "a": 2})", "twice"},
        {R"({"a": )", ""},
        {"{\"a\": \"\xff\"}", ""},
    };
    for (const auto &c : refused) {
        const auto decoded = decodeEditableJson(c.text);
        ASSERT_FALSE(decoded) << c.text.substr(0, 40);
        // Each error must name its cause. An empty reason is contained in any text, so those cases
        // only need to be refused.
        EXPECT_TRUE(decoded.error().contains(QString::fromLatin1(c.reason))) << decoded.error().toStdString();
    }
    // Nesting up to the limit, large 64-bit integers and the same key in sibling objects are fine.
    const std::string limit = std::string(kEditableJsonDepth, '[') + std::string(kEditableJsonDepth, ']');
    EXPECT_TRUE(decodeEditableJson(limit));
    EXPECT_TRUE(decodeEditableJson(R"({"a": {"k": 1}, "b": {"k": 18446744073709551615, "x": -9223372036854775808}})"));
}

TEST(Templates, EveryInsertionDrawsFreshWellFormedSecrets)
{
    // Every name builds an object with a type.
    ASSERT_EQ(outboundTemplateNames().size(), 18);
    for (const QString &name : outboundTemplateNames()) {
        const auto made = outboundTemplate(name);
        ASSERT_TRUE(made && made->is_object()) << name.toStdString();
        EXPECT_TRUE(made->contains("type")) << name.toStdString();
    }
    // Lowercase version 4 UUID form, with the variant digit 8, 9, a or b.
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const auto a = *outboundTemplate("vless");
    const auto b = *outboundTemplate("vless");
    EXPECT_TRUE(uuid.match(QString::fromStdString(a["uuid"])).hasMatch());
    EXPECT_NE(a["uuid"], b["uuid"]);
    const QString tuic = QString::fromStdString((*outboundTemplate("tuic"))["uuid"]);
    EXPECT_TRUE(uuid.match(tuic.toLower()).hasMatch());
    // tuic's UUID is the same form but in upper case.
    EXPECT_EQ(tuic, tuic.toUpper());

    const auto bytesOf = [](const J &text) {
        return QByteArray::fromBase64(QByteArray::fromStdString(text.get<std::string>()),
                                      QByteArray::AbortOnBase64DecodingErrors);
    };
    for (const char *name : {"trojan", "shadowsocks"}) {
        const auto one = *outboundTemplate(name);
        const auto two = *outboundTemplate(name);
        // A 24-character Base64 text decodes to 16 bytes, and each insertion draws a new one.
        EXPECT_EQ(one["password"].get<std::string>().size(), 24u);
        EXPECT_EQ(bytesOf(one["password"]).size(), 16);
        EXPECT_NE(one["password"], two["password"]) << name;
    }
    const auto wg = *outboundTemplate("wireguard");
    for (const char *key : {"private_key", "peer_public_key", "pre_shared_key"}) {
        // 44 Base64 characters decode to 32 bytes for each WireGuard key.
        EXPECT_EQ(wg[key].get<std::string>().size(), 44u);
        EXPECT_EQ(bytesOf(wg[key]).size(), 32);
    }
    EXPECT_NE(wg["private_key"], wg["peer_public_key"]);
    const auto hy2 = *outboundTemplate("hysteria2");
    // The obfs password is 14 characters of lowercase letters and underscores with exactly one
    // digit.
    EXPECT_TRUE(QRegularExpression("^[a-z_]*[0-9][a-z_]*$").match(QString::fromStdString(hy2["obfs"]["password"])).hasMatch());
    EXPECT_EQ(hy2["obfs"]["password"].get<std::string>().size(), 14u);
    EXPECT_TRUE(QRegularExpression("^[a-z_]{18}$").match(QString::fromStdString(hy2["password"])).hasMatch());
    // A name without a template gives an empty result.
    EXPECT_FALSE(outboundTemplate("selector"));
}

} // namespace
} // namespace wendrake
