/*
 * Tests how ConfigOptionNotifier exports and imports the option document: to and from files chosen
 * through scripted dialogs, to and from the clipboard, and across a reset. The fixture replaces
 * the base container with one whose directories sit in the test folder and whose dialogs give
 * answers queued by the test. It keeps the notifier subscribed and records every toast. Each test
 * changes options, then exports, resets or imports, and checks the stored or built options and the
 * toast texts.
 */
#include "option_changes.h"

#include "features/settings/data/option_endpoints.h"
#include "features/settings/notifier/config_option_notifier.h"
#include "support/scripted_file_dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace wendrake::test {
namespace {

class OptionsIo : public BuilderFixture {
protected:
    // The base SetUp runs first. Its follow subscription is dropped before its container is
    // replaced, so the subscription is released while the container it came from still exists.
    void SetUp() override
    {
        BuilderFixture::SetUp();
        dialogs = std::make_shared<ScriptedFileDialogs>();
        follow = {};
        // Every directory but the temporary one points into the test folder. The dialogs provider
        // always returns the same ScriptedFileDialogs, so answers pushed onto dialogs reach the
        // notifier.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appDirectoriesProvider.overrideWithValue(Directories{QDir(dirPath()), QDir::temp(), QDir(dirPath())}),
            fileDialogsProvider.overrideWith([d = dialogs](Ref &) -> std::shared_ptr<FileDialogs> { return d; }),
        });
        ASSERT_TRUE(openStore(*container));
        // The listener does nothing. Holding keep is what keeps the notifier provider subscribed
        // between reads.
        keep = container->listen(configOptionNotifierProvider, [](const auto &, const auto &) {});
        toasts = std::make_unique<ToastLog>(*container);
    }

    std::shared_ptr<ConfigOptionNotifier> notifier() { return container->read(configOptionNotifierProvider); }
    QString path(const QString &name) const { return QDir(dirPath()).filePath(name); }

    // All 64 changes are stored one after another, and only then is turn() called once.
    void changeAll()
    {
        for (const OptionChange &c : coreOptionChanges())
            run(c.apply(*container));
        turn();
    }
    // After the reset, keep is replaced with a new subscription so the notifier is followed again.
    void resetAll()
    {
        run(notifier()->resetOption());
        turn();
        keep = container->listen(configOptionNotifierProvider, [](const auto &, const auto &) {});
    }
    // Queues a one-file answer for the next open dialog. Returns whether the import reported
    // success, after a turn() so the built options reflect it.
    bool importFile(const QString &file)
    {
        dialogs->openAnswers.push_back(QStringList{file});
        const bool done = run(notifier()->importFromJsonFile());
        turn();
        return done;
    }
    // Queues the save answer. The result is the notifier's own success flag, and no turn()
    // follows.
    bool exportFile(const QString &file, bool excludePrivate)
    {
        dialogs->saveAnswers.push_back(file);
        return run(notifier()->exportJsonFile(excludePrivate));
    }

    std::shared_ptr<ScriptedFileDialogs> dialogs;
    Subscription keep;
    std::unique_ptr<ToastLog> toasts;
};

TEST_F(OptionsIo, AnExportReadBackRestoresEveryOptionItHolds)
{
    changeAll();
    // The document carries the service mode only as its three switches and a hop's tunnel only
    // inside its mode text; neither is read back.
    run(container->read(ConfigOptions::serviceMode)->update(ServiceMode::tun));
    run(container->read(ConfigOptions::unblockerWarpTunnel)->update(WarpTunnel::auto_));
    // Not exported, so a reset keeps them.
    run(container->read(ConfigOptions::enableClashApi)->update(true));
    run(container->read(ConfigOptions::enableFakeDns)->update(false));
    run(container->read(ConfigOptions::independentDnsCache)->update(true));
    turn();
    const SingboxConfigOption changed = options();
    // false keeps the private members, so the LAN password and licence keys travel through the
    // file as well. asked records the proposed name and suffix of each save dialog.
    ASSERT_TRUE(exportFile(path(u"options.json"_qs), false));
    EXPECT_EQ(dialogs->asked, QStringList{u"save options.json json"_qs});

    resetAll();
    // Guards the test: if the reset changed nothing, a matching import would prove nothing.
    ASSERT_FALSE(options() == changed);
    ASSERT_TRUE(importFile(path(u"options.json"_qs)));
    const OptionJson want = changed.toJson();
    const OptionJson got = options().toJson();
    // The rule list is no option: its built-in rules follow the region on their own.
    for (auto it = want.begin(); it != want.end(); ++it)
        if (it.key() != "route-rule") {
            EXPECT_EQ(got[it.key()], it.value()) << it.key();
        }
    EXPECT_EQ(toasts->shown, (QStringList{u"success: JSON file created"_qs, u"success: Imported"_qs}));
}

TEST_F(OptionsIo, DocumentFormsThatDifferFromTheStoredOnes)
{
    run(container->read(ConfigOptions::unblockerWarpPort)->update(2408));
    run(container->read(ConfigOptions::unblockerWarpScanner)->update(changedScanner()));
    turn();
    // The document uses forms that differ from the stored ones. Psiphon regions come as codes (AT
    // becomes austria, GB unitedKingdom), clean-port 0 and a null scanner reset those options, and
    // a masque object with only server-name sets just that field.
    run(ConfigOptionNotifier::importDocument(
        container.get(), OptionJson::parse(R"({"extra-security": {"psiphon": {"region": "AT"}},
                                              "unblocker": {"psiphon": {"region": "GB"},
                                                            "warp": {"clean-port": 0, "scanner": null,
                                                                     "masque": {"server-name": "m.example"}}}})")));
    turn();
    EXPECT_EQ(container->read(ConfigOptions::extraSecurityPsiphonRegion)->state(), PsiphonRegion::austria);
    EXPECT_EQ(container->read(ConfigOptions::unblockerPsiphonRegion)->state(), PsiphonRegion::unitedKingdom);
    EXPECT_EQ(container->read(ConfigOptions::unblockerWarpPort)->state(), 0) << "0 is the default, a reset";
    EXPECT_EQ(container->read(ConfigOptions::unblockerWarpScanner)->state(), SingboxWarpScannerOption{});
    EXPECT_EQ(container->read(ConfigOptions::unblockerWarpMasque)->state().serverName, u"m.example"_qs);
}

TEST_F(OptionsIo, PrivateMembersAreLeftOutOnRequest)
{
    changeAll();
    // true leaves out the private members, the LAN password at the top and the licence keys nested
    // under each hop's warp. 49 top-level members remain.
    const OptionJson without = OptionJson::parse(ConfigOptionNotifier::exportText(options(), true));
    EXPECT_FALSE(without.contains("lan-sharing-password"));
    EXPECT_FALSE(without["extra-security"]["warp"].contains("license-key"));
    EXPECT_FALSE(without["unblocker"]["warp"].contains("license-key"));
    EXPECT_EQ(without.size(), 49u);

    const std::string text = ConfigOptionNotifier::exportText(options(), false);
    const OptionJson with = OptionJson::parse(text);
    EXPECT_EQ(with["lan-sharing-password"], "lan-secret-1");
    EXPECT_EQ(with["extra-security"]["warp"]["license-key"], "es-licence-1");
    EXPECT_EQ(with["unblocker"]["warp"]["license-key"], "ub-licence-1");
    // Members at their defaults are still written out: chain-status off, keep-top -1, and
    // ipinfo-url as an explicit null rather than being left out.
    EXPECT_EQ(with["chain-status"], "off");
    EXPECT_EQ(with["keep-top"], -1);
    EXPECT_TRUE(with["ipinfo-url"].is_null());
    // Two spaces per level, one member per line.
    EXPECT_TRUE(text.starts_with("{\n  \"region\": \"ir\",\n  \"balancer-strategy\"")) << text.substr(0, 80);
    EXPECT_NE(text.find("\n  \"tls-tricks\": {\n    \"enable-fragment\": true,"), std::string::npos);
}

TEST_F(OptionsIo, FilesAreWrittenOnlyWithTheExactExtension)
{
    changeAll();
    // An upper-case extension is refused without writing a file. A save with no queued answer also
    // fails, and neither case shows a toast.
    EXPECT_FALSE(exportFile(path(u"upper.JSON"_qs), true));
    EXPECT_FALSE(QFile::exists(path(u"upper.JSON"_qs)));
    EXPECT_FALSE(run(notifier()->exportJsonFile(true))) << "cancelled";
    EXPECT_TRUE(toasts->shown.isEmpty());

    // Folders that do not exist yet are created, and the file holds exactly the exported text.
    const QString nested = path(u"a/b/options.json"_qs);
    ASSERT_TRUE(exportFile(nested, true));
    EXPECT_EQ(readFile(nested).toStdString(), ConfigOptionNotifier::exportText(options(), true));

    const QString secret = path(u"secret.json"_qs);
    ASSERT_TRUE(exportFile(secret, false));
    // With the private members included, the file must have no read access for group or others and
    // no write access for others.
    EXPECT_EQ(QFile::permissions(secret) & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther),
              QFile::Permissions())
        << "licence keys and the LAN password are the owner's";

    // A file that cannot be written: the failure toast.
    writeFile(path(u"blocked"_qs), "a file, not a folder");
    // The parent path is a regular file, so the write fails and the error toast is shown.
    EXPECT_FALSE(exportFile(path(u"blocked/options.json"_qs), true));
    EXPECT_EQ(toasts->shown.last(), u"error: Failed to create file"_qs);
}

TEST_F(OptionsIo, BadDocumentsFailAndChangeNothing)
{
    changeAll();
    const SingboxConfigOption before = options();
    // 100,000 unmatched brackets, used both as the whole document and as the value of a member.
    std::string deep(100'000, '[');
    const std::vector<std::pair<const char *, QByteArray>> files{
        {"array", "[1, 2]"},
        {"number", "2080"},
        {"invalid UTF-8", "{\"remote-dns-address\": \"udp://\xff\xfe\"}"},
        {"invalid JSON", "{\"mixed-port\": 2080,"},
        {"deep nesting", QByteArray::fromStdString(deep)},
        {"deep inside an object", QByteArray::fromStdString("{\"mixed-port\": " + deep)},
    };
    // For each bad file the import fails, shows exactly one error toast and leaves the options as
    // they were.
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        toasts->shown.clear();
        writeFile(path(u"bad.json"_qs), bytes);
        EXPECT_FALSE(importFile(path(u"bad.json"_qs)));
        EXPECT_EQ(toasts->shown, QStringList{u"error: Failed to import"_qs});
        EXPECT_EQ(options(), before);
    }
    toasts->shown.clear();
    // A path that does not exist and a cancelled dialog (a nullopt answer) both return false
    // without any toast.
    EXPECT_FALSE(importFile(path(u"missing.json"_qs)));
    dialogs->openAnswers.push_back(std::nullopt);
    EXPECT_FALSE(run(notifier()->importFromJsonFile()));
    EXPECT_TRUE(toasts->shown.isEmpty()) << "a missing file and a cancel end silently";
}

TEST_F(OptionsIo, ImportTakesOnlyWhatTheDocumentHolds)
{
    test::LogCapture logs;
    struct Case {
        const char *document;
        std::function<bool(ProviderContainer &)> changed;
    };
    auto &c = *container;
    // Each document names a single member, and after its import only that option is checked. The
    // clipboard form "vpn" of service-mode maps to ServiceMode::tun.
    const std::vector<Case> cases{
        {R"({"mixed-port": 2080})", [](ProviderContainer &c) { return c.read(ConfigOptions::mixedPort)->state() == 2080; }},
        {R"({"tls-tricks": {"enable-fragment": true}})",
         [](ProviderContainer &c) { return c.read(ConfigOptions::enableTlsFragment)->state(); }},
        {R"({"service-mode": "vpn"})",
         [](ProviderContainer &c) { return c.read(ConfigOptions::serviceMode)->state() == ServiceMode::tun; }},
    };
    // Set to proxy first, so the vpn case is seen to change it.
    run(c.read(ConfigOptions::serviceMode)->update(ServiceMode::proxy));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.document);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(k.document));
        EXPECT_TRUE(run(notifier()->importFromClipboard()));
        turn();
        EXPECT_TRUE(k.changed(c));
    }
    const SingboxConfigOption before = options();
    // These imports report success yet change nothing. chain-status is not taken from a document,
    // a null member is skipped, and members of the wrong type are logged one by one while the rest
    // of the document is still read.
    for (const char *document : {R"({"chain-status": "unblocker"})", R"({"mixed-port": null})",
                                 R"({"mixed-port": "2090", "lan-sharing-password": 4711})"}) {
        SCOPED_TRACE(document);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(document));
        EXPECT_TRUE(run(notifier()->importFromClipboard()));
        turn();
        EXPECT_EQ(options(), before);
    }
    EXPECT_EQ(c.read(ConfigOptions::chainStatus)->state(), ChainStatus::off);
    EXPECT_TRUE(logs.has(u"error updating [mixed-port]: "_qs));
    EXPECT_TRUE(logs.has(u"error updating [lan-sharing-password]: "_qs));
    // The log names the member that failed, but never the value of a private one such as the LAN
    // password.
    EXPECT_FALSE(logs.has(u"4711"_qs)) << "a private value never reaches a line";

    // Empty clipboard text and a top-level array both fail; after the array the error toast is the
    // last one shown.
    QGuiApplication::clipboard()->setText(QString());
    EXPECT_FALSE(run(notifier()->importFromClipboard()));
    QGuiApplication::clipboard()->setText(u"[]"_qs);
    EXPECT_FALSE(run(notifier()->importFromClipboard()));
    EXPECT_EQ(toasts->shown.last(), u"error: Failed to import"_qs);
}

TEST_F(OptionsIo, TheClipboardCarriesTheDocumentToo)
{
    changeAll();
    EXPECT_TRUE(run(notifier()->exportJsonClipboard()));
    // The clipboard gets the form without private members.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), ConfigOptionNotifier::exportText(options(), true));
    EXPECT_EQ(toasts->shown, QStringList{u"success: Copied to clipboard"_qs});
}

TEST_F(OptionsIo, ResetKeepsTheSevenOptionsOutsideTheExport)
{
    changeAll();
    run(container->read(ConfigOptions::chainStatus)->update(ChainStatus::unblocker));
    run(container->read(ConfigOptions::hideLocalProxyOnPick)->update(true));
    run(container->read(ConfigOptions::uploadTestSize)->update(9));
    run(container->read(ConfigOptions::region)->update(Region::cn));
    turn();
    resetAll();
    using C = ConfigOptions;
    // These seven keep their changed values through the reset.
    EXPECT_EQ(container->read(C::chainStatus)->state(), ChainStatus::unblocker);
    EXPECT_EQ(container->read(C::extraSecurityMode)->state(), ChainMode::psiphon);
    EXPECT_EQ(container->read(C::unblockerMode)->state(), ChainMode::warp);
    EXPECT_TRUE(container->read(C::enableFakeDns)->state());
    EXPECT_FALSE(container->read(C::independentDnsCache)->state());
    EXPECT_FALSE(container->read(C::enableClashApi)->state());
    EXPECT_TRUE(container->read(C::hideLocalProxyOnPick)->state());

    // Options in the export return to their defaults, for example mixed port 12334, region other,
    // an empty LAN password and the general direct DNS address. uploadTestSize, set to 9, is back
    // to 1 as well.
    EXPECT_EQ(container->read(C::mixedPort)->state(), 12334);
    EXPECT_EQ(container->read(C::uploadTestSize)->state(), 1);
    EXPECT_EQ(container->read(C::region)->state(), Region::other);
    EXPECT_EQ(container->read(C::lanSharingPassword)->state(), QString());
    EXPECT_EQ(container->read(C::unblockerWarpScanner)->state(), SingboxWarpScannerOption{});
    EXPECT_EQ(container->read(C::directDnsAddress)->state(), option_endpoints::generalDirectDnsAddress());
}

} // namespace
} // namespace wendrake::test
