/*
 * Tests PreferencesNotifier alone, with providers declared here. A notifier reads its default
 * until updated, writes each update through to the store and signals the change, and reset removes
 * the key and rebuilds the notifier. Lists are stored joined by semicolons. Values of the wrong
 * kind, or refused by a validator, read as the default, and a null optional removes its key. A
 * secret preference keeps its value out of every log line, even when its mapping's error text
 * names it. QML binds to the notifier's value and can update it.
 */
#include "preferences_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

using namespace wendrake;
using namespace wendrake::test;

namespace {

using NotifierTest = PreferencesFixture;

const auto introCompletedProvider = PreferencesNotifier<bool>::create(QStringLiteral("intro_completed"), false);
const auto includeAppsProvider =
    PreferencesNotifier<QStringList>::create(QStringLiteral("per_app_proxy_include_list"), {});
const auto regionProvider =
    PreferencesNotifier<std::optional<QString>>::create(QStringLiteral("auto_apps_selection_region"), std::nullopt);
// The validator refuses negatives, so an update to -1 is neither stored nor applied.
const auto notifierBufferSize = PreferencesNotifier<int>::create(QStringLiteral("log-buffer-size"), 1000,
                                                                 {.validator = [](const int &v) { return v >= 0; }});
const auto computedDefaultProvider = PreferencesNotifier<QString>::create(
    QStringLiteral("computed"), QStringLiteral("declared"),
    {.defaultValueFunction = [](Ref &) -> std::optional<QString> { return std::nullopt; }});

// A licence key: stored as text, accepted only in its long form; its mapping names the text it refused.
const auto licenceProvider =
    PreferencesNotifier<QString>::create(QStringLiteral("warp-license-key"), QString(),
                                         {.mapFrom = [](const QString &s) -> std::expected<QString, QString> {
                                              // Texts under 12 characters are refused with an
                                              // error that contains the text: "SHORT-KEY" (9)
                                              // fails, while "LONG-LICENCE-KEY-123" (20) passes.
                                              if (s.size() < 12)
                                                  return std::unexpected(QStringLiteral("short licence [") + s + u']');
                                              return s;
                                          },
                                          .validator = [](const QString &s) { return s.isEmpty() || s.size() >= 12; },
                                          .secret = true});

} // namespace

TEST_F(NotifierTest, DefaultUpdateAndReset)
{
    auto container = makeContainer();
    const auto store = openStore(*container);
    const auto pref = container->read(introCompletedProvider);
    EXPECT_FALSE(pref->state());
    // The spy counts stateChanged, so the single update below must emit exactly one signal.
    QSignalSpy changed(pref.get(), &Notifier::stateChanged);
    run(pref->update(true));
    EXPECT_TRUE(pref->state());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(*store->get(QStringLiteral("intro_completed")), PreferenceValue(true));

    run(pref->reset());
    // reset removes the key instead of storing the default, and the container builds a new
    // notifier, so the old pointer no longer matches.
    EXPECT_FALSE(store->contains(QStringLiteral("intro_completed")));
    EXPECT_FALSE(container->read(introCompletedProvider)->state()) << "rebuilt with its default";
    EXPECT_NE(container->read(introCompletedProvider), pref);

    EXPECT_EQ(container->read(computedDefaultProvider)->state(), QStringLiteral("declared"));
}

TEST_F(NotifierTest, ListsAreJoinedWithSemicolons)
{
    auto container = makeContainer();
    const auto store = openStore(*container);
    const auto pref = container->read(includeAppsProvider);
    const QString key = QStringLiteral("per_app_proxy_include_list");
    // Splitting on semicolons cannot tell a separator from one inside an item, so the single item
    // "a;b" reads back as two. An empty list is stored as the empty text and reads back as an
    // empty list.
    struct Case {
        QStringList written;
        QString stored;
        QStringList readBack;
    } cases[] = {
        {{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a;b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {{QStringLiteral("a;b")}, QStringLiteral("a;b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {{}, QString(), {}},
    };
    for (const auto &c : cases) {
        run(pref->update(c.written));
        EXPECT_EQ(*store->get(key), PreferenceValue(c.stored));
        EXPECT_EQ(pref->entry().read(), c.readBack);
    }
}

TEST_F(NotifierTest, UnreadableValuesReadAsTheDefault)
{
    // Three wrong stored values: a text where a boolean belongs, a negative size the validator
    // refuses, and an integer where a list belongs.
    writeFile(storePath(), R"({"intro_completed": "true", "log-buffer-size": -5, "per_app_proxy_include_list": 3})");
    LogCapture log;
    auto container = makeContainer();
    openStore(*container);
    EXPECT_FALSE(container->read(introCompletedProvider)->state());
    EXPECT_EQ(container->read(notifierBufferSize)->state(), 1000);
    EXPECT_TRUE(container->read(includeAppsProvider)->state().isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("error getting preference[intro_completed]: the stored value is a text, "
                                       "not a boolean")));
    // A kind mismatch is logged when read, but a value the validator refuses on reading falls back
    // to the default silently.
    EXPECT_FALSE(log.has(QStringLiteral("preference[log-buffer-size]"))) << "a refused value is not logged";
}

TEST_F(NotifierTest, RefusedAndNullValues)
{
    auto container = makeContainer();
    const auto store = openStore(*container);
    LogCapture log;
    const auto size = container->read(notifierBufferSize);
    run(size->update(-1));
    EXPECT_EQ(size->state(), 1000);
    EXPECT_FALSE(store->contains(QStringLiteral("log-buffer-size")));
    // This preference is not secret, so its refused value appears in the log line.
    EXPECT_TRUE(log.has(QStringLiteral("invalid value [-1] for preference [log-buffer-size](int)")));

    const auto region = container->read(regionProvider);
    run(region->update(QStringLiteral("ir")));
    EXPECT_EQ(region->state(), QStringLiteral("ir"));
    run(region->update(std::nullopt));
    EXPECT_EQ(region->state(), std::nullopt);
    // Updating to none removes the key instead of storing an empty text.
    EXPECT_FALSE(store->contains(QStringLiteral("auto_apps_selection_region")));
}

TEST_F(NotifierTest, SecretsNeverReachALogLine)
{
    const QString refused = QStringLiteral("SHORT-KEY");
    const QString accepted = QStringLiteral("LONG-LICENCE-KEY-123");
    // The refused licence is stored before the container opens, so the first read goes through the
    // failing mapping.
    writeFile(storePath(), (R"({"warp-license-key": ")" + refused + R"("})").toUtf8());
    LogCapture log;
    auto container = makeContainer();
    const auto store = openStore(*container);

    // A failing read: the mapping's error text names the value, the log line must not.
    const auto licence = container->read(licenceProvider);
    EXPECT_EQ(licence->state(), QString());
    // Only the fixed part of the line is checked; the loop at the end checks that the mapping's
    // error text, which names the value, left no trace.
    EXPECT_TRUE(log.has(QStringLiteral("error getting preference[warp-license-key]: ")));

    run(licence->update(refused));
    EXPECT_TRUE(log.has(QStringLiteral("invalid value for preference [warp-license-key](QString)")));
    run(licence->update(accepted));
    EXPECT_EQ(licence->state(), accepted);
    EXPECT_TRUE(log.has(QStringLiteral("updating preference [warp-license-key](QString)")));

    // A failing write and a failing raw import.
    ASSERT_TRUE(QDir(dirPath()).removeRecursively());
    // With the directory replaced by a plain file of the same name, every write fails, both for a
    // mapped update and for updateRaw.
    writeFile(dirPath(), "in the way");
    run(licence->update(accepted + QStringLiteral("-2")));
    run(licence->updateRaw(refused));
    EXPECT_TRUE(log.has(QStringLiteral("error updating preference[warp-license-key]: ")));
    // Removing the blocking file lets the fixture's temporary directory be cleaned up.
    QFile::remove(dirPath());

    ASSERT_GE(log.records.size(), 5u);
    // texts() leaves out the time and adds each record's error text, so both the line and its
    // error are searched.
    for (const QString &line : log.texts()) {
        EXPECT_FALSE(line.contains(QStringLiteral("SHORT-KEY"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("LONG-LICENCE"))) << line.toStdString();
    }
}

TEST_F(NotifierTest, QmlBindsToTheValue)
{
    auto container = makeContainer();
    openStore(*container);
    const auto pref = container->read(introCompletedProvider);
    QQmlEngine engine;
    // The notifier is owned by a shared pointer, so the engine must not take ownership and delete
    // it.
    QQmlEngine::setObjectOwnership(pref.get(), QQmlEngine::CppOwnership);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property QtObject pref
            readonly property string shown: pref ? String(pref.value) : "none"
            function turnOff() { pref.updateValue(false) }
        })",
                      QUrl());
    // Setting pref as an initial property makes the first evaluation of shown already see the
    // notifier.
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("pref"), QVariant::fromValue<QObject *>(pref.get())}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->property("shown").toString(), QStringLiteral("false"));

    run(pref->update(true));
    EXPECT_EQ(view->property("shown").toString(), QStringLiteral("true"));
    // updateValue, called from QML, has set the state by the time invokeMethod returns, so it is
    // checked without waiting.
    QMetaObject::invokeMethod(view.get(), "turnOff");
    EXPECT_FALSE(pref->state());
    EXPECT_EQ(view->property("shown").toString(), QStringLiteral("false"));
}
