// The terms questions of chains and the listeners kept around the application body, with the real
// dialog service on an offscreen window.
#include "connection_fixture.h"
#include "support/test_support.h"

#include "core/dialog/dialog_notifier.h"
#include "core/router/root_nav_key.h"
#include "features/connection/widget/connection_wrapper.h"
#include "features/proxy/notifier/deep_search_prompt.h"
#include "features/settings/notifier/config_option_notifier.h"
#include "features/window/notifier/window_notifier.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Wraps a WindowNotifier over the given window and container in an already-finished provider
// result, so the window provider yields a notifier bound to the test's own window.
QCoro::Task<ProviderResult<WindowNotifierHandle>> windowService(QQuickWindow *window, ProviderContainer *container)
{
    co_return WindowNotifierHandle{makeNotifier<WindowNotifier>(window, container)};
}

// The application body inside the wrapper, on a window the dialog service shows its dialogs on.
class ConnectionWrapperTest : public test::PreferencesFixture {
protected:
    void SetUp() override
    {
        // Whether the options notifier is built is read through this field, so it must be valid
        // before anything reads that provider. The window lambda above reads `window` only when
        // the provider is first built, and this is the line that sets it.
        test::useMaterialViews();
        const QDir dir(dirPath());
        // The database lives in the fixture's directory, so each test gets a fresh store.
        const QString dbFile = dir.filePath(QStringLiteral("db.sqlite"));
        // The window override captures `this` and reads `window` only when the provider is first
        // built, so nothing may read windowNotifierProvider before `window` is set below, or the
        // notifier would get nullptr.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            dbProvider.overrideWith([dbFile](Ref &) { return std::make_shared<Db>(dbFile); }),
            // The window service over this test's window.
            windowNotifierProvider.overrideWith([this](Ref ref) { return windowService(window, &ref.container()); }),
        });
        ASSERT_TRUE(openStore(*container));
        // This import path lets the inline shell's `import Wendrake` resolve the application's QML
        // types, ConnectionWrapper among them.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The alias exposes the wrapper so wrapper() can fetch it by property name, and the Label
        // stands in as the application body the wrapper surrounds.
        component.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\nimport Wendrake\n"
                                            "ApplicationWindow {\n"
                                            "  width: 800; height: 600; visible: true\n"
                                            "  property alias wrapper: wrapper\n"
                                            "  ConnectionWrapper { id: wrapper; anchors.fill: parent\n"
                                            "    Label { objectName: 'body'; text: 'Home' } }\n"
                                            "}"),
                          QUrl(QStringLiteral("file:///test/Shell.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // ApplicationWindow is a QQuickWindow, so the cast succeeds; the exposure wait below gives
        // the dialogs a shown window to open on.
        window = qobject_cast<QQuickWindow *>(root.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Attaching after exposure lets the nav key track dialog routes on this window, which
        // openDialogs() and closeDialogs() read.
        rootNavKey().attach(window, &engine);
    }
    void TearDown() override
    {
        // Detaching before root is destroyed keeps the key from holding a deleted window, the
        // reverse of the order in SetUp.
        rootNavKey().detach();
        root.reset();
        turn();
    }

    ConnectionWrapper *wrapper() const { return root->property("wrapper").value<ConnectionWrapper *>(); }
    void setMode(ServiceMode mode) { test::run(container->read(ConfigOptions::serviceMode)->update(mode)); }
    // Names of the dialogs open now.
    QStringList openDialogs() const
    {
        QStringList names;
        // QML-derived types get generated class names with suffixes, so the tests match only the
        // prefix; a route without a view shows as "none".
        for (DialogRoute *route : rootNavKey().routes())
            names << QString::fromLatin1(route->view() ? route->view()->metaObject()->className() : "none");
        return names;
    }
    void closeDialogs()
    {
        for (DialogRoute *route : rootNavKey().routes())
            rootNavKey().remove(route);
        // A short wait lets the event loop process the removals before the next check.
        QTest::qWait(1);
    }

    // Members are destroyed in reverse order, so root and its window go before the engine and the
    // container they use.
    std::unique_ptr<ProviderContainer> container;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
};

TEST_F(ConnectionWrapperTest, KeepsTheOptionApplierAndTheDeepSearchPromptWhileMounted)
{
    ASSERT_NE(wrapper(), nullptr);
    // Listening starts only once a container is given.
    EXPECT_FALSE(wrapper()->listening()) << "nothing to listen to without a container";
    wrapper()->setContainer(container.get());
    EXPECT_TRUE(wrapper()->listening());
    turn();
    EXPECT_TRUE(container->exists(configOptionNotifierProvider));
    EXPECT_TRUE(container->exists(deepSearchPromptProvider));

    // Destroying the shell unmounts the wrapper: the option applier's provider is released, while
    // the prompt must stay.
    root.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !container->exists(configOptionNotifierProvider); }, 2s));
    EXPECT_TRUE(container->exists(deepSearchPromptProvider)) << "the prompt lives for the whole run";
}

TEST_F(ConnectionWrapperTest, PickingThePlainProxyShowsTheLocalProxyUnlessHidden)
{
    test::LogCapture logs;
    // Starting in tun makes the switch to proxy below a real change.
    setMode(ServiceMode::tun);
    wrapper()->setContainer(container.get());

    setMode(ServiceMode::proxy);
    ASSERT_TRUE(test::waitUntil([&] { return openDialogs().size() == 1; }, 2s)) << logs.texts().join('\n').toStdString();
    EXPECT_TRUE(openDialogs().first().startsWith(QStringLiteral("ProxyDialog"))) << openDialogs().join(',').toStdString();
    closeDialogs();

    // Another mode, or proxy again, shows nothing.
    setMode(ServiceMode::proxy);
    setMode(ServiceMode::systemProxy);
    // The predicate is never true, so this waits the full 200ms, giving a wrongly opened dialog
    // time to appear before the check.
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_TRUE(openDialogs().isEmpty());

    test::run(container->read(ConfigOptions::hideLocalProxyOnPick)->update(true));
    // Coming from systemProxy this is a real pick, yet the hide option keeps the dialog closed.
    setMode(ServiceMode::proxy);
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_TRUE(openDialogs().isEmpty());
}

TEST_F(ConnectionWrapperTest, TheProgramsPromptsUseTheDialogServiceAndTheWindow)
{
    const auto prompts = container->read(connectionPromptsProvider);

    bool closed = false;
    // `closed` turns true only once the alert's await returns, that is after its dialog is gone.
    auto alert = [&]() -> QCoro::Task<void> {
        co_await prompts->showAlert(PresentationPair{QStringLiteral("Missing privilege"), QStringLiteral("Relaunch")});
        closed = true;
    };
    // The task is not awaited; QCoro tasks run eagerly up to their first suspension, so the dialog
    // opens while the test goes on.
    alert();
    ASSERT_TRUE(test::waitUntil([&] { return openDialogs().size() == 1; }, 2s));
    EXPECT_TRUE(openDialogs().first().startsWith(QStringLiteral("CustomAlertDialog"))) << openDialogs().join(',').toStdString();
    EXPECT_FALSE(closed);
    closeDialogs();
    EXPECT_TRUE(test::waitUntil([&] { return closed; }, 2s));

    window->hide();
    // Awaiting the future makes sure the window notifier is built before showWindow() is called on
    // the hidden window.
    ASSERT_TRUE(test::run(container->future(windowNotifierProvider)).has_value());
    test::run(prompts->showWindow());
    EXPECT_TRUE(window->isVisible());
}

} // namespace
} // namespace wendrake
