/*
 * Builds a full UI rig: a Material QML ApplicationWindow attached to the root navigation key, over
 * a provider container with a SQLite file, loopback downloads and a core service on LiveEngine
 * with its own timings. makeContainer can run again to rebuild the container over the same files;
 * overrides placed in extraOverrides before SetUp join every build, and with gated set the profile
 * repository waits for the gate before init. openSheet launches the add-profile sheet without
 * waiting and sets sheetDone when it returns. find, waitFor and click locate and press visible
 * items by object name. TearDown detaches the navigation key, destroys the window, then drops the
 * container.
 */
#pragma once

// The real window over a provider container on the stand-in engine, a real SQLite file, the HTTP
// client and a subscription origin on loopback: the add sheet, its dialogs and the connect button
// as the program shows them.

#include "../preferences/preferences_fixture.h"
#include "support/test_support.h"
#include "../support/subscription_server.h"
#include "../profile_actions/loopback_downloads.h"
#include "core/db/db_provider.h"
#include "core/dialog/bottom_sheets_notifier.h"
#include "core/dialog/dialog_notifier.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/router/root_nav_key.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "live_core.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"
#include "support/engine_core_interface.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace wendrake::test {

using namespace std::chrono_literals;

// Three proxies as a subscription body.
inline QByteArray subscriptionBody(int count = 3)
{
    // The same lines as proxyLinks with the node prefix: host 10.0.0.(i+1) and name node plus i.
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "vless://00000000-0000-4000-8000-00000000000" + QByteArray::number(i) + "@10.0.0." +
               QByteArray::number(i + 1) + ":443?security=tls#node" + QByteArray::number(i) + "\n";
    return out;
}

// Holds the profile store back until opened.
class Gate : public QObject {
    Q_OBJECT
public:
    bool isOpen = false;
    void open()
    {
        // isOpen is set before the signal, so a repository built later sees the gate open and does
        // not wait for a signal that already fired.
        isOpen = true;
        emit opened();
    }
signals:
    void opened();
};

inline QCoro::Task<ProviderResult<ProfileRepositoryHandle>> gatedRepository(Ref ref, QPointer<Gate> gate)
{
    // Waits only while the gate exists and is closed; a destroyed gate, seen as a null QPointer,
    // never blocks.
    if (gate && !gate->isOpen)
        co_await qCoro(gate.data(), &Gate::opened);
    auto repository = std::make_shared<ProfileRepositoryImpl>(
        ref.watch(profileDataSourceProvider), ref.watch(profilePathResolverProvider),
        ref.watch(quorvelCoreServiceProvider), ref.watch(profileConnectionOptionsProvider),
        ref.watch(profileParserProvider));
    // A failed init becomes a ProviderError carrying the failure text, so the provider's future
    // fails with it.
    const ProfileResult<> ready = co_await repository->init();
    if (!ready)
        co_return std::unexpected(ProviderError{ready.error().toString()});
    co_return ProfileRepositoryHandle{repository};
}

class AddFlowFixture : public PreferencesFixture {
protected:
    void SetUp() override
    {
        test::useMaterialViews();
        // core must exist before makeContainer, because the core-service override reads it when
        // built.
        core = std::make_unique<LiveEngine>();
        makeContainer(false);
        // Lets the window's QML resolve modules from the qrc:/qt/qml import path.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                                            "ApplicationWindow { width: 800; height: 1000; visible: true }"),
                          QUrl(QStringLiteral("file:///test/RootWindow.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow *>(root.get());
        // The window must be exposed before the navigation key is attached to it.
        ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
        rootNavKey().attach(window, &engine);
    }

    void TearDown() override
    {
        // The navigation key lets go of the window before it is destroyed, and the container is
        // dropped last, after the QML.
        rootNavKey().detach();
        QTest::qWait(1);
        root.reset();
        dropContainer();
        turn();
    }

    // A container over the same files; with `gated` the profile store waits for `gate`.
    void makeContainer(bool gated)
    {
        const QDir dir(dirPath());
        const QString dbFile = dir.filePath(QStringLiteral("db.sqlite"));
        std::vector<Override> overrides{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            dbProvider.overrideWith([dbFile](Ref &) { return std::make_shared<Db>(dbFile); }),
            connectionTimingsProvider.overrideWithValue(ConnectionTimings{25s, 150ms}),
            quorvelCoreServiceProvider.overrideWith([this](Ref &ref) {
                auto client = std::make_shared<CoreClient>(core->client());
                auto service = std::make_shared<QuorvelCoreService>(ref.container(),
                                                                    std::make_unique<EngineCoreInterface>(client));
                service->setTimings(12s, 200ms);
                return service;
            }),
        };
        for (Override &o : loopbackDownloadOverrides())
            overrides.push_back(std::move(o));
        // extraOverrides are copied, not moved, so every later makeContainer call includes them
        // again.
        overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
        if (gated) {
            // The gated repository override is appended after all the others.
            overrides.push_back(profileRepositoryProvider.overrideWith(
                [g = QPointer<Gate>(&gate)](Ref ref) { return gatedRepository(std::move(ref), g); }));
        }
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        store = openStore(*container);
        ASSERT_TRUE(store);
        ASSERT_TRUE(run(container->read(quorvelCoreServiceProvider)->setup()));
        toasts = container->read(inAppNotificationControllerProvider);
        toasts->setHostAttached(true);
        // Records each shown toast message, as the profile-actions fixture does.
        toastWatch = QObject::connect(toasts.get(), &InAppNotificationController::toastChanged, toasts.get(), [this] {
            if (toasts->showing())
                shownToasts << toasts->message();
        });
    }

    void dropContainer()
    {
        // The connection is cut before the controller pointer is cleared, because its lambda
        // dereferences toasts.
        QObject::disconnect(toastWatch);
        toasts.reset();
        container.reset();
        turn();
    }

    // Opens the add sheet (or its question) without waiting for it to close.
    void openSheet(std::optional<QString> url, bool deepLink = false)
    {
        // Reset before launching, so a wait on sheetDone reflects only this sheet.
        sheetDone = false;
        launchDetached(watchSheet(container->read(bottomSheetsNotifierProvider), std::move(url), deepLink));
    }
    QCoro::Task<void> watchSheet(std::shared_ptr<BottomSheetsNotifier> sheets, std::optional<QString> url, bool deepLink)
    {
        // showAddProfile resumes only when the sheet flow ends; sheetDone then becomes true.
        co_await sheets->showAddProfile(std::move(url), deepLink);
        sheetDone = true;
    }

    DialogRoute *top() const
    {
        const auto routes = rootNavKey().routes();
        // The last route is the topmost dialog; null when none is open.
        return routes.isEmpty() ? nullptr : routes.last();
    }
    int openRoutes() const { return static_cast<int>(rootNavKey().routes().size()); }
    QObject *sheetView() const
    {
        const auto routes = rootNavKey().routes();
        // The first route is taken as the sheet; later dialogs stack above it.
        return routes.isEmpty() ? nullptr : routes.first()->view();
    }

    // A shown item by object name anywhere in the window, popups included.
    QQuickItem *find(const QString &name) const
    {
        // Searches depth-first in child order and returns the first visible match; an invisible
        // item with the name is passed over, but its children are still searched.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->objectName() == name && item->isVisible())
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        // Starting from the content item's parent, when there is one, also reaches items placed
        // beside the content item, such as popups.
        return walk(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem());
    }
    QQuickItem *waitFor(const QString &name, std::chrono::milliseconds limit = 5s) const
    {
        QQuickItem *found = nullptr;
        // Returns null when nothing matching appears within the limit.
        waitUntil([&] { return (found = find(name)) != nullptr; }, limit);
        return found;
    }
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QTest::qWait(30);
        ASSERT_TRUE(test::clickItem(window, item));
    }
    // The sheet's own model, for the picks a file dialog would make.
    QObject *sheetModel() const
    {
        // Null when the add-profile modal is not shown.
        QQuickItem *modal = find(QStringLiteral("addProfileModal"));
        return modal ? modal->findChild<QObject *>(QStringLiteral("addProfileSheetModel")) : nullptr;
    }

    std::optional<ProfileEntity> activeProfile()
    {
        const auto active = run(container->future(activeProfileProvider));
        // Empty when the provider fails or no profile is active.
        return active ? *active : std::nullopt;
    }
    // The active profile once it is of this kind: the provider follows the database, so it can
    // lag a moment behind the flow that wrote it.
    std::optional<ProfileEntity> activeProfileOnce(bool remote)
    {
        std::optional<ProfileEntity> active;
        // Polls for up to 15 seconds and returns the last read, which may be empty or of the other
        // kind when time runs out.
        waitUntil([&] {
            active = activeProfile();
            return active && (remote ? active->asRemote() != nullptr : active->asLocal() != nullptr);
        }, std::chrono::seconds(15));
        return active;
    }

    std::unique_ptr<LiveEngine> core;
    // Set before SetUp: more overrides for the container.
    std::vector<Override> extraOverrides;
    SubscriptionServer server;
    Gate gate;
    std::unique_ptr<ProviderContainer> container;
    std::optional<PreferencesStore> store;
    std::shared_ptr<InAppNotificationController> toasts;
    QStringList shownToasts;
    QMetaObject::Connection toastWatch;
    // Declared before root, so the window built by this engine is destroyed first.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    bool sheetDone = false;
};

} // namespace wendrake::test
