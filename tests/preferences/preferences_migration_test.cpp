/*
 * Tests the migration that brings a stored preferences file from older versions up to version
 * five. Each case passes its file through the steps it still lacks, and the result must hold the
 * expected keys both in memory and on disk. When a file existed, a copy of it as it was is kept,
 * readable by its owner only, and a generated proxy secret replaces a missing or unusable one. A
 * value of the wrong kind drops only its own key, with a logged step failure. A store whose
 * version cannot be read, whose copy cannot be kept or whose file cannot be written is left
 * unchanged and yields a typed error.
 */
#include "preferences_fixture.h"

#include "core/preferences/preferences_migration.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace wendrake;
using namespace wendrake::test;

namespace {

using Contents = std::map<QString, PreferenceValue>;

// Stands for the proxy secret that the migration makes.
const QString kGenerated = QStringLiteral("<generated>");

// Expected contents are parsed from JSON through PreferencesStore itself, so integers, booleans
// and texts compare as the same variant kinds on both sides.
class PreferencesMigrationTest : public PreferencesFixture {
protected:
    // The store a program wrote; an empty text leaves no file.
    PreferencesStore storeOf(const QByteArray &json) const
    {
        // An empty text writes nothing, so the store opens on a missing file and starts empty, as
        // in the "v0 without a file" case.
        if (!json.isEmpty())
            writeFile(storePath(), json);
        auto store = PreferencesStore::open(storePath());
        EXPECT_TRUE(store.has_value());
        // A default store is returned on failure so the test goes on and reports its mismatches.
        return store ? *store : PreferencesStore();
    }

    Contents contentsOf(const QByteArray &json) const
    {
        // The expected JSON gets its own file in the same directory, so it never overwrites the
        // store under test.
        const QString path = m_dir.filePath(QStringLiteral("expected.json"));
        writeFile(path, json);
        const auto store = PreferencesStore::open(path);
        EXPECT_TRUE(store.has_value());
        return store ? contents(*store) : Contents();
    }

    static Contents contents(const PreferencesStore &store)
    {
        Contents out;
        for (const QString &key : store.keys())
            out.emplace(key, *store.get(key));
        return out;
    }

    // The store holds what is expected, a fresh proxy secret where kGenerated stands, and the
    // secret appears in no log line.
    static void expectContents(const PreferencesStore &store, Contents expected, const LogCapture &log)
    {
        Contents actual = contents(store);
        const QString passwordKey = QStringLiteral("lan_sharing_password");
        // The generated secret differs on every run, so it is checked by its shape instead of by
        // value, then set aside on both sides.
        if (expected.contains(passwordKey) && expected[passwordKey] == PreferenceValue(kGenerated)) {
            ASSERT_TRUE(actual.contains(passwordKey));
            const QString secret = std::get<QString>(actual[passwordKey]);
            // The secret must be two groups of four characters joined by a dash, each drawn from
            // the character class in the pattern.
            static const QRegularExpression shape(QStringLiteral("^[A-HJ-NP-Za-km-z2-9]{4}-[A-HJ-NP-Za-km-z2-9]{4}$"));
            EXPECT_TRUE(shape.match(secret).hasMatch()) << secret.toStdString();
            // The captured log is searched for the exact secret text, so no record may carry it.
            EXPECT_FALSE(log.has(secret)) << "the secret is never logged";
            // Erasing the key from both maps lets the equality below compare every other key
            // exactly.
            actual.erase(passwordKey);
            expected.erase(passwordKey);
        }
        EXPECT_EQ(actual, expected);
    }
};

} // namespace

TEST_F(PreferencesMigrationTest, EachOlderVersionReachesVersionFive)
{
    // Each case pairs a file as an older program wrote it with the file expected after migration;
    // an empty text means no file. Old key names are renamed (for example "localDns-port" becomes
    // "direct-port"), old value spellings are mapped, and unknown values become a fixed choice or
    // the empty text. A mode of "include" adds the per-app switch turned on, while "off" removes
    // the mode. Some retired keys are dropped. A version of five or more is never touched.
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"v0 with every old key",
         R"({"service-mode": "tun", "ipv6-mode": "only", "remote-domain-dns-strategy": "preferIpv4",
             "direct-domain-dns-strategy": "auto", "localDns-port": 6450, "execute-config-as-is": true,
             "enable-tun": false, "set-system-proxy": true, "cron_profiles_update": "1h",
             "per_app_proxy_mode": "include", "unblocker-warp-clean-ip": "  Auto6 ",
             "use-xray-core-when-possible": true, "intro_completed": true, "window_size": "1024.0,700.0"})",
         R"({"service-mode": "vpn", "ipv6-mode": "prefer_ipv6", "remote-dns-domain-strategy": "prefer_ipv4",
             "direct-dns-domain-strategy": "", "direct-port": 6450, "per_app_proxy_mode": "include",
             "per_app_proxy_enabled": true, "unblocker-warp-endpoint": "scan", "lan_sharing_password": "<generated>",
             "intro_completed": true, "window_size": "1024.0,700.0", "preferences_version": 5})"},
        {"v0 with unknown and current values",
         R"({"preferences_version": 0, "service-mode": "foo", "ipv6-mode": "disable",
             "remote-domain-dns-strategy": "prefer_ipv6", "direct-domain-dns-strategy": "ipv6Only",
             "per_app_proxy_mode": "off", "unblocker-warp-clean-ip": "162.159.192.1",
             "lan_sharing_password": "Kept-1234"})",
         R"({"preferences_version": 5, "service-mode": "system-proxy", "ipv6-mode": "ipv4_only",
             "remote-dns-domain-strategy": "prefer_ipv6", "direct-dns-domain-strategy": "ipv6_only",
             "unblocker-warp-clean-ip": "162.159.192.1", "unblocker-warp-endpoint": "custom",
             "lan_sharing_password": "Kept-1234"})"},
        {"v0 with the other spellings",
         R"({"service-mode": "systemProxy", "ipv6-mode": "enable", "remote-domain-dns-strategy": "weird",
             "direct-domain-dns-strategy": "preferIpv6"})",
         R"({"service-mode": "system-proxy", "ipv6-mode": "prefer_ipv4", "remote-dns-domain-strategy": "",
             "direct-dns-domain-strategy": "prefer_ipv6", "lan_sharing_password": "<generated>",
             "preferences_version": 5})"},
        {"v0 without a file", "", R"({"lan_sharing_password": "<generated>", "preferences_version": 5})"},
        {"v1 skips the first step",
         R"({"preferences_version": 1, "service-mode": "tun", "per_app_proxy_mode": "off",
             "unblocker-warp-clean-ip": "1.2.3.4:2408", "lan_sharing_password": "abcd-efgh",
             "use-xray-core-when-possible": false})",
         R"({"preferences_version": 5, "service-mode": "tun", "unblocker-warp-clean-ip": "1.2.3.4:2408",
             "unblocker-warp-endpoint": "custom", "lan_sharing_password": "abcd-efgh"})"},
        {"v2 with an endpoint already chosen and an empty password",
         R"({"preferences_version": 2, "per_app_proxy_mode": "include", "unblocker-warp-endpoint": "scan",
             "unblocker-warp-clean-ip": "auto", "lan_sharing_password": ""})",
         R"({"preferences_version": 5, "per_app_proxy_mode": "include", "unblocker-warp-endpoint": "scan",
             "unblocker-warp-clean-ip": "auto", "lan_sharing_password": "<generated>"})"},
        {"v3 runs steps 4 and 5 only",
         R"({"preferences_version": 3, "unblocker-warp-clean-ip": "auto", "per_app_proxy_mode": "off",
             "use-xray-core-when-possible": true})",
         R"({"preferences_version": 5, "unblocker-warp-clean-ip": "auto", "per_app_proxy_mode": "off",
             "lan_sharing_password": "<generated>"})"},
        {"v4 runs step 5 only", R"({"preferences_version": 4, "use-xray-core-when-possible": true})",
         R"({"preferences_version": 5})"},
        {"v5 is left alone", R"({"preferences_version": 5, "use-xray-core-when-possible": true})",
         R"({"preferences_version": 5, "use-xray-core-when-possible": true})"},
        {"a newer program's store is left alone",
         R"({"preferences_version": 7, "use-xray-core-when-possible": true, "service-mode": "tun"})",
         R"({"preferences_version": 7, "use-xray-core-when-possible": true, "service-mode": "tun"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory, so no file or copy from an earlier case can
        // satisfy its checks.
        QDir(dirPath()).removeRecursively();
        QDir().mkpath(dirPath());
        // A new capture per case means the secret check sees only this migration's log lines.
        LogCapture log;
        const auto store = storeOf(c.before);
        // The version is read before migrating because it names the copy; a store without the key
        // counts as version 0.
        const qint64 version = std::get<qint64>(store.get(QStringLiteral("preferences_version")).value_or(qint64(0)));

        ASSERT_TRUE(run(PreferencesMigration(store).migrate()).has_value());
        const Contents expected = contentsOf(c.after);
        expectContents(store, expected, log);
        // Reopening the file checks that the migration reached the disk, not only the store held
        // in memory.
        expectContents(*PreferencesStore::open(storePath()), expected, log);

        const QString backup = preferencesMigrationBackupPath(storePath(), version);
        // A copy is expected only when an older file existed: version 5 or later, or no file at
        // all, leaves none.
        if (version < 5 && !c.before.isEmpty()) {
            EXPECT_EQ(readFile(backup), c.before) << "the store as it was is kept";
            // 0x0077 covers the read, write and execute permissions of group and others, so every
            // one of them must be clear.
            EXPECT_EQ(QFile::permissions(backup).toInt() & 0x0077, 0) << "owner only";
        } else {
            EXPECT_FALSE(QFile::exists(backup));
        }
    }
}

// A text service mode held as an integer is removed, a port held as a text is dropped instead of
// being renamed, and an integer password is replaced by a generated one. Keys of the right kind
// still migrate, for example "enable" becomes "prefer_ipv4".
TEST_F(PreferencesMigrationTest, AValueOfTheWrongKindLosesOnlyThatKey)
{
    const QByteArray before = R"({"service-mode": 1, "localDns-port": "53", "ipv6-mode": "enable",
                                  "intro_completed": true, "lan_sharing_password": 7})";
    LogCapture log;
    const auto store = storeOf(before);

    ASSERT_TRUE(run(PreferencesMigration(store).migrate()).has_value());
    expectContents(store, contentsOf(R"({"ipv6-mode": "prefer_ipv4", "intro_completed": true,
                                  "lan_sharing_password": "<generated>", "preferences_version": 5})"),
                   log);
    // The file had no version key, so its copy is the one named for version 0.
    EXPECT_EQ(readFile(preferencesMigrationBackupPath(storePath(), 0)), before);
    // Log lines name a step by its index and the version it leads to, so the first step reads
    // "[0](v1)".
    EXPECT_TRUE(log.has(
        QStringLiteral("step [0](v1) failed: [service-mode] holds an integer, not a text; removing [service-mode]")));
    EXPECT_TRUE(log.has(QStringLiteral("step [0](v1) failed: [localDns-port] holds a text, not an integer")));
    EXPECT_TRUE(log.has(QStringLiteral("step [3](v4) failed: [lan_sharing_password] holds an integer")));
}

TEST_F(PreferencesMigrationTest, AStoreThatCannotBeMigratedIsLeftAsItIs)
{
    {
        SCOPED_TRACE("unreadable version");
        // A version stored as a text cannot be read, so no step runs and the file stays byte for
        // byte as it was.
        const QByteArray before = R"({"preferences_version": "3", "service-mode": "tun"})";
        const auto store = storeOf(before);
        const auto result = run(PreferencesMigration(store).migrate());
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(std::holds_alternative<PreferencesVersionUnreadable>(result.error()));
        EXPECT_EQ(readFile(storePath()), before);
    }
    {
        SCOPED_TRACE("no copy can be kept");
        const QByteArray before = R"({"service-mode": "tun"})";
        const auto store = storeOf(before);
        // A directory with a child sits where the copy would go, so the copy cannot be written,
        // and migration stops before changing the store.
        QDir().mkpath(preferencesMigrationBackupPath(storePath(), 0) + QStringLiteral("/blocked"));
        const auto result = run(PreferencesMigration(store).migrate());
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(std::holds_alternative<PreferencesBackupFailed>(result.error()))
            << describe(result.error()).toStdString();
        EXPECT_EQ(readFile(storePath()), before);
    }
    {
        SCOPED_TRACE("the store cannot be written");
        LogCapture log;
        // Opening a path inside a missing directory still gives an empty store, but its first
        // write fails.
        const auto store = *PreferencesStore::open(m_dir.filePath(QStringLiteral("missing/preferences.json")));
        const auto result = run(PreferencesMigration(store).migrate());
        ASSERT_FALSE(result.has_value());
        const auto *failed = std::get_if<PreferencesStepFailed>(&result.error());
        ASSERT_NE(failed, nullptr);
        // The error's step field holds 1 for the step that the log lists as "[0](v1)".
        EXPECT_EQ(failed->step, 1);
        EXPECT_TRUE(store.keys().isEmpty());
        EXPECT_TRUE(log.has(QStringLiteral("step [0](v1) failed")));
    }
}
