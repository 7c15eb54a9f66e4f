// The deep-search question: the candidate rules as a table, and the prompt over a real window
// against the stand-in engine: one question per connection, the core asked on yes, the toast
// when it refuses (in Persian under the Persian catalogue).
#include "proxy_fixture.h"

#include "core/localization/locale_preferences.h"
#include "core/localization/translations_loader.h"
#include "features/proxy/notifier/deep_search_prompt.h"
#include "support/dialog_window.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Builds one outbound. delay is its URL-test result and deep says whether it offers deep search.
// In the table below, 120 and 300 count as answering, while 0 and 65000 do not.
qcore::OutboundInfo outbound(const char *tag, int delay, bool deep = false)
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_urltestdelay(delay);
    o.set_deepsearchavailable(deep);
    return o;
}

// All items go into one group. hop, when given, becomes the list's chain hop, kept apart from the
// group's items.
qcore::OutboundGroupList listOf(std::vector<qcore::OutboundInfo> items, std::optional<qcore::OutboundInfo> hop = {})
{
    qcore::OutboundGroupList list;
    auto *group = list.add_items();
    for (auto &o : items)
        *group->add_items() = std::move(o);
    if (hop)
        *list.mutable_chainhop() = *hop;
    return list;
}

TEST(DeepSearchCandidate, Table)
{
    struct Case {
        const char *name;
        qcore::OutboundGroupList list;
        ChainStatus chain;
        const char *expected; // "" for none
    };
    // Read together, the cases give the rule. An answering group item or hop means no candidate,
    // except under the unblocker chain, where an offering hop is picked even while a group item
    // answers. Otherwise the offering hop, or the first offering item in order, is returned, and
    // an empty list gives none.
    const std::vector<Case> cases{
        {"something answers", listOf({outbound("a", 120), outbound("warp", 65000, true)}), ChainStatus::off, ""},
        {"untested counts as not answering", listOf({outbound("a", 0), outbound("warp", 0, true)}), ChainStatus::off,
         "warp"},
        {"the unblocker's hop first", listOf({outbound("a", 120)}, outbound("hop", 0, true)), ChainStatus::unblocker,
         "hop"},
        {"a hop like any other", listOf({outbound("a", 65000)}, outbound("hop", 65000, true)), ChainStatus::off, "hop"},
        {"an answering hop", listOf({outbound("a", 65000, true)}, outbound("hop", 300)), ChainStatus::extraSecurity, ""},
        {"nobody offers", listOf({outbound("a", 65000), outbound("b", -1)}), ChainStatus::off, ""},
        {"the first that offers", listOf({outbound("a", 65000, true), outbound("b", 65000, true)}), ChainStatus::off,
         "a"},
        {"empty", qcore::OutboundGroupList(), ChainStatus::unblocker, ""},
    };
    for (const auto &c : cases) {
        const auto found = deepSearchCandidate(c.list, c.chain);
        // An empty string stands for no candidate, so both sides compare as plain strings.
        EXPECT_EQ(found ? found->tag() : std::string(), c.expected) << c.name;
    }
}

// Records each tag that startDeepSearch receives before handing it on, so the tests can tell
// whether the core was asked and with which outbound.
class CountingRepository : public ProxyRepositoryImpl {
public:
    using ProxyRepositoryImpl::ProxyRepositoryImpl;
    QCoro::Task<ProxyResult> startDeepSearch(QString tag) override
    {
        started << tag;
        return ProxyRepositoryImpl::startDeepSearch(std::move(tag));
    }
    QStringList started;
};

// The one tag written to the fixture file. In these tests it is the only start that is not
// refused.
const QString kAble = QStringLiteral("\U0001F1F3\U0001F1F1 p1");

class DeepSearchLiveTest : public test::ProxyFixture {
protected:
    void SetUp() override
    {
        ProxyFixture::SetUp();
        const QString fixture = QDir(dirPath()).filePath(QStringLiteral("deep_search.json"));
        // The fixture is a JSON array holding that single tag.
        test::writeFile(fixture, ("[\"" + kAble.toStdString() + "\"]").c_str());
        engineEnvironment = QProcessEnvironment::systemEnvironment();
        engineEnvironment.insert(QStringLiteral("DEVCORE_DEEP_SEARCH_FILE"), fixture);
        // Every read of proxyRepositoryProvider gets the counting repository, and counting keeps a
        // handle to it so the test can inspect started.
        extraOverrides.push_back(proxyRepositoryProvider.overrideWith([this](Ref &ref) -> std::shared_ptr<ProxyRepository> {
            counting = std::make_shared<CountingRepository>(ref.watch(quorvelCoreServiceProvider));
            return counting;
        }));
    }
    void TearDown() override
    {
        // The subscription and the window go first, while the container they use is still alive.
        // The catalogue directory and the loaded catalogues are reset so that the Persian
        // catalogue of one test does not reach the next.
        prompt.close();
        window.reset();
        setCatalogueDirectory(QString());
        clearLoadedCatalogues();
        ProxyFixture::TearDown();
    }
    bool questionShown(std::chrono::milliseconds limit = 20s)
    {
        // A visible start button means the question dialog is up; limit bounds the wait.
        return window->find(QStringLiteral("deepSearchStart"), limit) != nullptr;
    }
    void answer(const char *button)
    {
        ASSERT_TRUE(window->click(QString::fromLatin1(button)));
        // The answer counts as handled once the dialog route is gone and the prompt no longer
        // reports that it is asking.
        ASSERT_TRUE(test::waitUntil([&] { return rootNavKey().routes().isEmpty() && !deep->asking(); }, 5s));
        // The closed dialog's exit transition ends before the next question is looked for.
        ASSERT_TRUE(test::waitUntil([&] { return !window->find(QStringLiteral("deepSearchStart"), 0ms); }, 5s));
    }
    QString message()
    {
        QQuickItem *label = window->find(QStringLiteral("deepSearchMessage"));
        return label ? label->property("text").toString() : QString();
    }
    // Turns the connection off, waits for a settled disconnected state, then connects again, which
    // starts a new connection and so allows a new question.
    void reconnect()
    {
        const auto n = container->read(connectionNotifierProvider);
        n->toggleConnection();
        ASSERT_TRUE(test::waitUntil([&] {
            const auto &status = n->state().value();
            return !n->state().isLoading() && status && status->asDisconnected();
        }, 20s));
        connect();
    }
    void start()
    {
        ProxyFixture::start();
        addProfileWith(1, proxiesConfig(0, 3));
        window = std::make_unique<test::DialogWindow>(800, 600);
        ASSERT_TRUE(window->ready());
        // The no-op listener keeps the prompt provider subscribed until TearDown closes the
        // subscription.
        prompt = container->listen(deepSearchPromptProvider, [](const auto &, const auto &) {});
        deep = container->read(deepSearchPromptProvider);
    }

    std::unique_ptr<test::DialogWindow> window;
    std::shared_ptr<CountingRepository> counting;
    Subscription prompt;
    std::shared_ptr<DeepSearchPrompt> deep;
};

TEST_F(DeepSearchLiveTest, OneQuestionPerConnectionAndTheCoreAskedOnYes)
{
    start();
    connect();
    ASSERT_TRUE(questionShown());
    EXPECT_TRUE(message().contains(kAble)) << message().toStdString();
    EXPECT_TRUE(deep->asking());
    answer("deepSearchNotNow");
    EXPECT_FALSE(deep->asking());
    // offered keeps the declined tag, which is what stops a second question in this connection.
    EXPECT_TRUE(deep->offered().contains(kAble));

    // Later lists with the same failing outbound ask nothing in this connection.
    test::run(container->read(proxyRepositoryProvider)->urlTest(QStringLiteral("select")));
    // A shorter limit, because the test expects the question never to appear.
    EXPECT_FALSE(questionShown(1500ms));

    reconnect();
    ASSERT_TRUE(questionShown());
    answer("deepSearchStart");
    ASSERT_TRUE(test::waitUntil([&] { return counting->started == QStringList{kAble}; }, 10s));
    // The core took it: no failure toast.
    QTest::qWait(300);
    EXPECT_FALSE(toasts()->showing());
}

TEST_F(DeepSearchLiveTest, ARefusedStartShowsTheToastInTheCataloguesLanguage)
{
    start();
    connect();
    ASSERT_TRUE(questionShown());
    answer("deepSearchNotNow");
    const auto notices = toasts();

    // An outbound the core cannot search on: it refuses.
    auto offered = deep->offer(outbound("\U0001F1E9\U0001F1EA p0", 65000, true));
    ASSERT_TRUE(questionShown());
    answer("deepSearchStart");
    test::run(std::move(offered));
    EXPECT_EQ(notices->message(), QStringLiteral("Couldn\u2019t start the deep search."));

    QTemporaryDir catalogues;
    // A catalogue with just the failure text, written to a new folder that is then made the
    // catalogue source.
    test::writeFile(catalogues.filePath(QStringLiteral("fa.json")),
                    R"({"locale": "fa", "texts": {"pages.proxies.deepSearch.failed": "شروع جستجوی عمیق ممکن نشد."}})");
    setCatalogueDirectory(catalogues.path());
    // Clearing the loaded catalogues makes the next load read from the new folder.
    clearLoadedCatalogues();
    ASSERT_TRUE(test::run(container->read(localePreferencesProvider)->changeLocale(AppLocale::fa)));
    // Waits until the translations provider reports the new locale, so the next toast is built
    // from the new catalogue.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto t = container->read(translationsProvider);
        return t.value() && (*t.value())->locale() == AppLocale::fa;
    }));
    auto again = deep->offer(outbound("\U0001F1FA\U0001F1F8 p2", 65000, true));
    ASSERT_TRUE(questionShown());
    answer("deepSearchStart");
    test::run(std::move(again));
    EXPECT_EQ(notices->message(), QStringLiteral("شروع جستجوی عمیق ممکن نشد."));

    // A question answered after the connection ended asks the core nothing.
    auto late = deep->offer(outbound("late", 65000, true));
    ASSERT_TRUE(questionShown());
    // The connection is turned off while the question is still showing, and the start is chosen
    // only after the service has stopped.
    container->read(connectionNotifierProvider)->toggleConnection();
    ASSERT_TRUE(test::waitUntil([&] { return !container->read(serviceRunningProvider); }, 20s));
    answer("deepSearchStart");
    test::run(std::move(late));
    // The late answer never reached the repository.
    EXPECT_FALSE(counting->started.contains(QStringLiteral("late")));
}

} // namespace
} // namespace wendrake
