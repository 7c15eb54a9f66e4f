// The local-proxy dialog over a real preference store: links, checks, the password and port editors.
#include "core/localization/translations.h"
#include "core/preferences/preferences_store.h"
#include "dialog_fixture.h"
#include "features/common/qr_code_dialog/proxy_links.h"
#include "features/settings/data/config_options.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace wendrake;
using namespace wendrake::test;

namespace {

class LocalProxyDialogTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        auto store = PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(store);
        options = std::make_unique<ProviderContainer>(
            std::vector<Override>{sharedPreferencesProvider.overrideWithValue(*store)});
        proxyDialogs = options->read(dialogNotifierProvider);
        // The dialog shows this device only in the plain proxy mode.
        answered(options->read(ConfigOptions::serviceMode)->update(ServiceMode::proxy));
    }
    void TearDown() override
    {
        DialogFixture::TearDown();
        shown.reset();
        proxyDialogs.reset();
        options.reset();
    }

    template <typename P, typename V> void store(const P &option, V value)
    {
        answered(options->read(option)->update(std::move(value)));
    }
    int port() { return options->read(ConfigOptions::mixedPort)->state(); }
    bool auth() { return options->read(ConfigOptions::localProxyAuth)->state(); }
    QString password() { return options->read(ConfigOptions::lanSharingPassword)->state(); }
    bool hidden() { return options->read(ConfigOptions::hideLocalProxyOnPick)->state(); }

    static QObject *findModel(QObject *view)
    {
        QObject *found = view->property("model").value<QObject *>();
        EXPECT_TRUE(found);
        return found;
    }
    QString fullLink(DialogRoute *route)
    {
        QObject *model = findModel(route->view());
        return model ? model->property("fullLink").toString() : QString();
    }
    QString telegramLink(DialogRoute *route)
    {
        QObject *model = findModel(route->view());
        return model ? model->property("telegramLink").toString() : QString();
    }
    DialogRoute *open()
    {
        shown.emplace(proxyDialogs->showLocalProxy());
        return openedTop(1);
    }
    // Closes the dialog with its close button and waits for the operation to end.
    void close(DialogRoute *route)
    {
        click(route, "localProxyClose");
        answered(std::move(*shown));
        shown.reset();
    }

    // Lets a row's height change finish before the next click.
    static void settle() { QTest::qWait(260); }

    // A menu entry of the copy-link menu, which lies on the window's overlay.
    QQuickItem *menuEntry(DialogRoute *route, const char *name)
    {
        QObject *menu = route->view()->findChild<QObject *>(QStringLiteral("copyLinkMenu"));
        EXPECT_TRUE(menu);
        if (!menu)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 2000));
        auto *entry = menu->findChild<QQuickItem *>(QString::fromLatin1(name));
        EXPECT_TRUE(entry) << name;
        return entry;
    }

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> options;
    std::shared_ptr<DialogNotifier> proxyDialogs;
    std::optional<QCoro::Task<void>> shown;
};

} // namespace

TEST(ProxyLinks, UserInfoAndTelegramQueryAreEncodedTheirOwnWay)
{
    struct Case {
        std::optional<QString> password;
        QString full;
        QString telegram;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("socks://127.0.0.1:12334#Localhost only"),
         QStringLiteral("tg://socks?server=127.0.0.1&port=12334")},
        // An empty password is none.
        {QString(), QStringLiteral("socks://127.0.0.1:12334#Localhost only"),
         QStringLiteral("tg://socks?server=127.0.0.1&port=12334")},
        {QStringLiteral("Ab3k-9xYz"), QStringLiteral("socks://quorvel:Ab3k-9xYz@127.0.0.1:12334#Localhost only"),
         QStringLiteral("tg://socks?server=127.0.0.1&port=12334&user=quorvel&pass=Ab3k-9xYz")},
        {QStringLiteral("p@ss:w rd/é!"),
         QStringLiteral("socks://quorvel:p%40ss%3Aw%20rd%2F%C3%A9!@127.0.0.1:12334#Localhost only"),
         QStringLiteral("tg://socks?server=127.0.0.1&port=12334&user=quorvel&pass=p%40ss%3Aw+rd%2F%C3%A9%21")},
        {QStringLiteral("a+b&c=d"), QStringLiteral("socks://quorvel:a%2Bb%26c%3Dd@127.0.0.1:12334#Localhost only"),
         QStringLiteral("tg://socks?server=127.0.0.1&port=12334&user=quorvel&pass=a%2Bb%26c%3Dd")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(localProxyFullLink(12334, c.password), c.full);
        EXPECT_EQ(telegramProxyLink(QStringLiteral("127.0.0.1"), 12334, c.password), c.telegram);
    }
}

TEST(ProxyLinks, PortAndPasswordChecks)
{
    const Translations t;
    const QString range = QStringLiteral("Use a port from 1024 to 65535");
    const QString shortText = QStringLiteral("At least 4 characters");
    struct Case {
        const char *text;
        std::optional<QString> portError;
        std::optional<QString> passwordError;
    };
    const Case cases[] = {
        {"80", range, shortText},
        {"1023", range, std::nullopt},
        {"1024", std::nullopt, std::nullopt},
        {"65535", std::nullopt, std::nullopt},
        {"65536", range, std::nullopt},
        {" 2080 ", std::nullopt, std::nullopt},
        {"", range, shortText},
        {"12a4", range, std::nullopt},
        {"-2000", range, std::nullopt},
        {"abc", range, shortText},
        {" abc  ", range, shortText},
        {"abcd", range, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(proxyPortError(QString::fromLatin1(c.text), t), c.portError);
        EXPECT_EQ(proxyPasswordError(QString::fromLatin1(c.text), t), c.passwordError);
    }
}

TEST_F(LocalProxyDialogTest, SetPasswordReusesTheStoredOneAndRemoveKeepsIt)
{
    store(ConfigOptions::lanSharingPassword, QStringLiteral("Kept-pass"));
    DialogRoute *route = open();
    ASSERT_TRUE(route);
    // Authentication is off: no user-info part, and the bar instead of the tiles.
    EXPECT_EQ(fullLink(route), QStringLiteral("socks://127.0.0.1:12334#Localhost only"));
    EXPECT_EQ(textOf(item(route, "setPassword")), QStringLiteral("Set password"));
    shoot(QStringLiteral("local_proxy_no_password_light"));
    click(route, "setPassword");
    ASSERT_TRUE(QTest::qWaitFor([&] { return auth(); }, 2000));
    EXPECT_EQ(password(), QStringLiteral("Kept-pass"));
    settle();
    EXPECT_EQ(fullLink(route), QStringLiteral("socks://quorvel:Kept-pass@127.0.0.1:12334#Localhost only"));
    QQuickItem *tile = item(route, "passwordTile");
    ASSERT_TRUE(tile);
    EXPECT_EQ(textOf(tile->findChild<QQuickItem *>(QStringLiteral("tileValue"))), QString(8, QChar(0x2022)));
    // The tile copies the password itself.
    click(tile);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Kept-pass"));
    EXPECT_TRUE(tile->findChild<QQuickItem *>(QStringLiteral("tileLabel"))->property("copied").toBool());

    click(route, "editPassword");
    settle();
    EXPECT_EQ(textOf(item(route, "passwordField")), QStringLiteral("Kept-pass"));
    click(route, "removePassword");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth(); }, 2000));
    EXPECT_EQ(password(), QStringLiteral("Kept-pass"));
    settle();
    EXPECT_EQ(fullLink(route), QStringLiteral("socks://127.0.0.1:12334#Localhost only"));
    EXPECT_TRUE(item(route, "setPassword"));
    close(route);
}

TEST_F(LocalProxyDialogTest, SetPasswordMakesOneWhenNoneIsStored)
{
    DialogRoute *route = open();
    ASSERT_TRUE(route);
    click(route, "setPassword");
    ASSERT_TRUE(QTest::qWaitFor([&] { return auth(); }, 2000));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z2-9]{4}-[A-Za-z2-9]{4}$")).match(password()).hasMatch());
    EXPECT_EQ(telegramLink(route),
              QStringLiteral("tg://socks?server=127.0.0.1&port=12334&user=quorvel&pass=") + password());
    key(Qt::Key_Escape);
    answered(std::move(*shown));
}

TEST_F(LocalProxyDialogTest, PortEditorRefusesOutOfRangeAndSavesOnEnter)
{
    DialogRoute *route = open();
    ASSERT_TRUE(route);
    click(route, "editPort");
    settle();
    QQuickItem *field = item(route, "portField");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(textOf(field), QStringLiteral("12334"));
    field->setProperty("text", QString());
    type(QStringLiteral("8a0"));
    EXPECT_EQ(textOf(field), QStringLiteral("80"));
    EXPECT_EQ(textOf(item(route, "portError")), QStringLiteral("Use a port from 1024 to 65535"));
    EXPECT_FALSE(item(route, "portSave")->isEnabled());
    key(Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(item(route, "portField"));
    type(QStringLiteral("80"));
    shoot(QStringLiteral("local_proxy_port_editor_light"));
    EXPECT_TRUE(item(route, "portSave")->isEnabled());
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return port() == 8080; }, 2000));
    settle();
    EXPECT_EQ(textOf(item(route, "portTile")->findChild<QQuickItem *>(QStringLiteral("tileValue"))),
              QStringLiteral("8080"));
    EXPECT_EQ(fullLink(route), QStringLiteral("socks://127.0.0.1:8080#Localhost only"));

    // Cancel writes nothing.
    click(route, "editPort");
    settle();
    item(route, "portField")->setProperty("text", QStringLiteral("4000"));
    click(route, "portCancel");
    settle();
    EXPECT_EQ(port(), 8080);
    EXPECT_TRUE(item(route, "portTile"));
    key(Qt::Key_Escape);
    answered(std::move(*shown));
}

TEST_F(LocalProxyDialogTest, PasswordEditorNeedsFourCharacters)
{
    setDark(true);
    store(ConfigOptions::lanSharingPassword, QStringLiteral("Ab3k-9xYz"));
    store(ConfigOptions::localProxyAuth, true);
    DialogRoute *route = open();
    ASSERT_TRUE(route);
    shoot(QStringLiteral("local_proxy_password_dark"));
    click(route, "editPassword");
    settle();
    QQuickItem *field = item(route, "passwordField");
    ASSERT_TRUE(field);
    field->setProperty("text", QStringLiteral("a@:"));
    EXPECT_EQ(textOf(item(route, "passwordError")), QStringLiteral("At least 4 characters"));
    EXPECT_FALSE(item(route, "passwordSave")->isEnabled());
    shoot(QStringLiteral("local_proxy_password_editor_dark"));
    field->setProperty("text", QStringLiteral("a@:b"));
    click(route, "passwordSave");
    ASSERT_TRUE(QTest::qWaitFor([&] { return password() == QStringLiteral("a@:b"); }, 2000));
    EXPECT_TRUE(auth());
    settle();
    EXPECT_EQ(fullLink(route), QStringLiteral("socks://quorvel:a%40%3Ab@127.0.0.1:12334#Localhost only"));
    EXPECT_EQ(telegramLink(route), QStringLiteral("tg://socks?server=127.0.0.1&port=12334&user=quorvel&pass=a%40%3Ab"));
    close(route);
}

TEST_F(LocalProxyDialogTest, CopyLinkMenuAndTiles)
{
    store(ConfigOptions::lanSharingPassword, QStringLiteral("Ab3k-9xYz"));
    store(ConfigOptions::localProxyAuth, true);
    DialogRoute *route = open();
    ASSERT_TRUE(route);
    QQuickItem *button = item(route, "copyLinkButton");
    auto *swap = button->property("contentItem").value<QQuickItem *>();
    click(button);
    QQuickItem *telegram = menuEntry(route, "copyTelegramLink");
    shoot(QStringLiteral("local_proxy_copy_menu_light"));
    click(telegram);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("tg://socks?server=127.0.0.1&port=12334&user=quorvel&pass=Ab3k-9xYz"));
    EXPECT_TRUE(swap->property("copied").toBool());
    shoot(QStringLiteral("local_proxy_copied_light"));
    click(button);
    click(menuEntry(route, "copyFullLink"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("socks://quorvel:Ab3k-9xYz@127.0.0.1:12334#Localhost only"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !swap->property("copied").toBool(); }, 2000));

    click(route, "serverTile");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.1"));
    click(route, "portTile");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12334"));
    click(route, "usernameTile");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("quorvel"));
    EXPECT_FALSE(route->isCompleted());
    close(route);
}

TEST_F(LocalProxyDialogTest, DontShowAgainWritesTheOption)
{
    DialogRoute *route = open();
    ASSERT_TRUE(route);
    QQuickItem *box = item(route, "dontShowAgainBox");
    click(box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hidden(); }, 2000));
    EXPECT_TRUE(box->property("checked").toBool());
    click(box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hidden(); }, 2000));
    EXPECT_FALSE(box->property("checked").toBool());
    close(route);
}
