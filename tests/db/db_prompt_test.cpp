/*
 * Shows the database prompt in a real QML window and drives it with mouse clicks on items found by
 * objectName. PromptWindow builds the engine, a window with a splash item, and the task from
 * askWipeDb, which is ready only once a wipe is confirmed. The tests check texts, which button is
 * primary and where it sits, copying the error, cancelling and confirming the wipe, right-to-left
 * layout, a long error and light and dark themes. Screenshots go to WENDRAKE_SHOT_DIR. The last
 * test runs openDatabase with the real prompt on a file whose user_version is 8 and checks what is
 * on disk at each stage.
 */
#include "core/db/db_prompt_controller.h"
#include "core/db/db_provider.h"
#include "core/localization/translations.h"
#include "support/recording_launcher.h"

#include "db_fixtures.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Registers the Wendrake QML types, which each engine needs before it loads the prompt.
void qml_register_types_Wendrake();

using namespace wendrake;

namespace {

using test::RecordingLauncher;

// The two errors the prompt treats differently: a file that can't be opened and one from a newer
// app.
const DbError brokenError(DbOpeningFailed{}, DbError(SqliteFailure{26, QStringLiteral("file is not a database"), {}}));
const DbError newerError(DbOpeningFailed{}, DbError(DbNewerThanAppException{8, 7}));

// A window whose content the prompt replaces, as the start-up's window.
struct PromptWindow {
    explicit PromptWindow(const DbError &error, AppLocale locale = AppLocale::en)
    {
        // Each PromptWindow calls this before loading QML.
        qml_register_types_Wendrake();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(900, 640);
        splash = new QQuickItem(window.contentItem());
        splash->setObjectName(QStringLiteral("splash"));
        // The task lives in an optional because it exists only once askWipeDb has returned.
        asked.emplace(askWipeDb(engine, &window, locale, translations, error));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        prompt = window.contentItem()->findChild<QQuickItem *>(QStringLiteral("databasePrompt"));
        // Either pointer is null when the item is missing, so tests assert both before use.
        dialog = prompt ? prompt->findChild<QObject *>(QStringLiteral("wipeConfirmDialog")) : nullptr;
    }

    QQuickItem *item(const char *name) const
    {
        // Items of the confirmation dialog are searched through the dialog object after the
        // prompt.
        QQuickItem *found = prompt->findChild<QQuickItem *>(QLatin1String(name));
        if (!found && dialog)
            found = dialog->findChild<QQuickItem *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QString text(const char *name) const { return item(name)->property("text").toString(); }
    void click(const char *name)
    {
        QQuickItem *button = item(name);
        ASSERT_TRUE(button && button->isVisible()) << name;
        // The button's centre in scene coordinates is where the mouse click lands on the window.
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
    }
    bool dialogOpened() const { return dialog->property("opened").toBool(); }
    bool dialogVisible() const { return dialog->property("visible").toBool(); }
    bool done() const { return asked->isReady(); }

    Translations translations;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *splash = nullptr;
    std::optional<QCoro::Task<void>> asked;
    QQuickItem *prompt = nullptr;
    QObject *dialog = nullptr;
};

} // namespace

TEST(DatabasePrompt, BrokenFileCopiesTheErrorAndWipesOnlyAfterConfirmation)
{
    PromptWindow w(brokenError);
    ASSERT_TRUE(w.prompt && w.dialog);
    EXPECT_TRUE(w.window.isVisible());
    // The prompt has replaced the start-up content, so the splash item is hidden.
    EXPECT_FALSE(w.splash->isVisible());
    EXPECT_EQ(w.text("promptTitle"), QStringLiteral("Saved data can't be opened"));
    EXPECT_TRUE(w.text("promptMessage").startsWith(QStringLiteral("Wendrake couldn't open its saved profiles.")));
    EXPECT_EQ(w.text("errorText"), brokenError.toString());
    EXPECT_LE(w.item("errorBox")->height(), 140);
    EXPECT_FALSE(w.item("downloadLatestButton")->isVisible());
    EXPECT_EQ(w.text("copyErrorButton"), QStringLiteral("Copy error"));
    EXPECT_EQ(w.text("wipeDataButton"), QStringLiteral("Wipe data"));
    // The primary action is the filled one, and it comes last.
    EXPECT_FALSE(w.item("wipeDataButton")->property("flat").toBool());
    EXPECT_TRUE(w.item("copyErrorButton")->property("flat").toBool());
    // Comparing x confirms the button order.
    EXPECT_LT(w.item("copyErrorButton")->x(), w.item("wipeDataButton")->x());

    w.click("copyErrorButton");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), brokenError.toString());

    // Cancel leaves the prompt as it was.
    w.click("wipeDataButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.dialogOpened(); }, 2000));
    EXPECT_EQ(w.dialog->property("title").toString(), QStringLiteral("Wipe data"));
    EXPECT_EQ(w.text("wipeConfirmText"),
              QStringLiteral("The saved data is wiped and Wendrake starts again. Profiles that can still be read are "
                             "added back; the rest can't be recovered."));
    EXPECT_EQ(w.text("confirmCancelButton"), QStringLiteral("Cancel"));
    w.click("confirmCancelButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dialogVisible(); }, 2000));
    // The short wait lets a late completion show up before checking that nothing was confirmed.
    QTest::qWait(50);
    EXPECT_FALSE(w.done());

    w.click("wipeDataButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.dialogOpened(); }, 2000));
    w.click("confirmWipeButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.done(); }, 2000));
    // The prompt stays until the main screen replaces it.
    EXPECT_TRUE(w.prompt->isVisible());
}

TEST(DatabasePrompt, NewerFileOffersTheLatestVersion)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    UriUtils::setLauncher(launcher);
    // Launcher and release URL are static state, reset at the end so later tests don't see them.
    DbPromptController::setLatestReleaseUrl(QUrl(QStringLiteral("https://releases.example.org/latest")));
    {
        PromptWindow w(newerError);
        ASSERT_TRUE(w.prompt && w.dialog);
        EXPECT_EQ(w.text("promptTitle"), QStringLiteral("Saved data is from a newer version"));
        EXPECT_FALSE(w.item("errorBox")->isVisible());
        EXPECT_FALSE(w.item("copyErrorButton")->isVisible());
        EXPECT_TRUE(w.item("wipeDataButton")->property("flat").toBool());
        EXPECT_FALSE(w.item("downloadLatestButton")->property("flat").toBool());
        EXPECT_LT(w.item("wipeDataButton")->x(), w.item("downloadLatestButton")->x());

        w.click("downloadLatestButton");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher->launched.isEmpty(); }, 1000));
        EXPECT_EQ(launcher->launched, QStringList{QStringLiteral("https://releases.example.org/latest")});
        EXPECT_FALSE(w.done());

        w.click("wipeDataButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.dialogOpened(); }, 2000));
        EXPECT_TRUE(
            w.text("wipeConfirmText").startsWith(QStringLiteral("The saved data is wiped. Your subscriptions")));
        w.click("confirmWipeButton");
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.done(); }, 2000));
    }
    DbPromptController::setLatestReleaseUrl({});
    UriUtils::setLauncher(nullptr);
}

TEST(DatabasePrompt, OnlyTheFirstConfirmationCounts)
{
    Translations t;
    DbPromptController controller(t, AppLocale::fa, brokenError);
    // The fa locale lays out right to left.
    EXPECT_TRUE(controller.rightToLeft());
    int confirmations = 0;
    QObject::connect(&controller, &DbPromptController::wipeConfirmed, [&] { ++confirmations; });
    // A second confirmation emits nothing more.
    controller.confirmWipe();
    controller.confirmWipe();
    EXPECT_EQ(confirmations, 1);
}

TEST(DatabasePrompt, ALongErrorScrollsInsideItsBox)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("frame %1 of a long failure").arg(i);
    const DbError longError(DbOpeningFailed{}, DbError(SqliteFailure{11, lines.join(u'\n'), {}}));
    PromptWindow w(longError);
    ASSERT_TRUE(w.prompt);
    // With forty lines the box stops at 140 px while the text inside grows taller, so it scrolls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.item("errorBox")->height() == 140; }, 1000));
    EXPECT_GT(w.item("errorText")->height(), 140);
    const QString out = qEnvironmentVariable("WENDRAKE_SHOT_DIR", QDir::tempPath());
    QTest::qWait(50); // the icon is painted after the first frame
    w.window.grabWindow().save(out + QStringLiteral("/db_prompt_long_error.png"));
}

TEST(DatabasePrompt, RendersInLightAndDark)
{
    const QString out = qEnvironmentVariable("WENDRAKE_SHOT_DIR", QDir::tempPath());
    struct Shot {
        const DbError *error;
        int theme; // Material.Light, Material.Dark
        const char *file;
    };
    for (const Shot &s :
         {Shot{&brokenError, 0, "db_prompt_broken_light.png"}, Shot{&brokenError, 1, "db_prompt_broken_dark.png"},
          Shot{&newerError, 0, "db_prompt_newer_light.png"}, Shot{&newerError, 1, "db_prompt_newer_dark.png"}}) {
        SCOPED_TRACE(s.file);
        PromptWindow w(*s.error);
        ASSERT_TRUE(w.prompt);
        w.prompt->setProperty("theme", s.theme);
        QTest::qWait(50);
        const QImage shot = w.window.grabWindow();
        ASSERT_FALSE(shot.isNull());
        // The page takes the theme's background; the card stands out from it.
        const QColor page = shot.pixelColor(5, 5);
        // The page pixel is dark exactly when the dark theme is set.
        EXPECT_EQ(page.lightness() < 128, s.theme == 1);
        QQuickItem *card = w.item("promptCard");
        // A point 12 px in from the card's left edge, halfway down.
        const QPoint inCard = card->mapToScene(QPointF(12, card->height() / 2)).toPoint();
        EXPECT_NE(shot.pixelColor(inCard), page);
        shot.save(out + u'/' + QLatin1String(s.file));
        // Only the broken-file case also captures the confirmation dialog.
        if (s.error == &brokenError) {
            w.click("wipeDataButton");
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.dialogOpened(); }, 2000));
            w.window.grabWindow().save(out +
                                       QStringLiteral("/db_prompt_confirm_%1.png").arg(s.theme ? "dark" : "light"));
        }
    }
}

// The start-up step with the real prompt: nothing on disk changes while the prompt waits or after a
// cancel; the confirmation wipes, and the newer file's profiles come back in a version-7 file.
TEST(DatabasePrompt, TheStepWaitsForTheConfirmationOnScreen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    wendrake::test::writeSqlite(
        path,
        {QStringLiteral("CREATE TABLE profile_entries (id TEXT, type TEXT, active INTEGER, name TEXT, url TEXT, "
                        "last_update TEXT, colour TEXT)"),
         QStringLiteral("INSERT INTO profile_entries VALUES ('kept', 'remote', 1, 'Kept', 'https://example.org/s', "
                        "'2024-03-05T10:37:09.120Z', 'red')")},
        8);
    const QByteArray before = wendrake::test::readFile(path);

    // dbProvider is overridden so the Db under test opens the temporary file.
    ProviderContainer container({dbProvider.overrideWith([path](Ref &) { return std::make_shared<Db>(path); })});
    Translations translations;
    QQmlEngine engine;
    qml_register_types_Wendrake();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(900, 640);
    // openDatabase calls this only when it has an error to ask about.
    AskWipeDb ask = [&](const DbError &error) {
        return askWipeDb(engine, &window, AppLocale::en, translations, error);
    };

    // The user cancels once, then confirms; meanwhile the file stays as it was.
    QByteArray whileAsking;
    const auto click = [&window](const char *name) {
        QQuickItem *button = window.contentItem()->findChild<QQuickItem *>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    };
    // The nested timers run while run() spins the event loop inside openDatabase: wipe at 300 ms,
    // cancel 400 ms later, then read the file, wipe again, and confirm 400 ms after that.
    QTimer::singleShot(300, [&] {
        click("wipeDataButton");
        QTimer::singleShot(400, [&] {
            click("confirmCancelButton");
            QTimer::singleShot(400, [&] {
                whileAsking = wendrake::test::readFile(path);
                click("wipeDataButton");
                QTimer::singleShot(400, [&] { click("confirmWipeButton"); });
            });
        });
    });
    // openDatabase awaits the prompt's task and then carries on with the wipe.
    auto done = wendrake::test::run(openDatabase(container, DbRecoverySettings{QDir(dir.filePath("configs"))}, ask));
    ASSERT_TRUE(done) << done.error().toString().toStdString();
    EXPECT_EQ(whileAsking, before);
    // The unreadable file's original bytes are kept under db.broken.sqlite.
    EXPECT_EQ(wendrake::test::readFile(dir.filePath(QStringLiteral("db.broken.sqlite"))), before);

    std::shared_ptr<Db> fresh = container.read(dbProvider);
    auto rows = wendrake::test::run(
        fresh->run<std::vector<ProfileEntry>>([](SqliteConnection &c) { return ProfileEntriesTable{}.select(c); }));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().name, QStringLiteral("Kept"));
    EXPECT_TRUE(rows->front().active);
    // The Db is closed before the helper opens the file with its own connection to read
    // user_version.
    wendrake::test::run(fresh->close());
    EXPECT_EQ(wendrake::test::userVersionOf(path), 7);
}
