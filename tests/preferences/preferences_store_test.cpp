/*
 * Exercises the on-disk preferences store through the fixture's container and store helpers: a
 * damaged file yields default values, is moved to its backup path and is logged without its
 * content; integers and reals keep their kind across a save and a reload; a failed write leaves
 * the notifier, its listeners and the in-memory values untouched; and a saved file ends up
 * readable and writable by its owner only. Each test opens fresh containers, so state passes from
 * one container to the next only through the file.
 */
#include "preferences_fixture.h"

#include <QFile>

#include <sys/stat.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

using StoreTest = PreferencesFixture;

// These defaults are what a reader gets when the stored value is missing or unreadable; 1000 is
// checked after each damaged file below.
const auto bufferSizeProvider = PreferencesNotifier<int>::create(QStringLiteral("log-buffer-size"), 1000);
const auto widthProvider = PreferencesNotifier<double>::create(QStringLiteral("window_width"), 1.5);

} // namespace

TEST_F(StoreTest, DamagedFileReadsDefaultsAndIsKeptAside)
{
    struct Case {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"not json", R"({"log-buffer-size": 5, "lan_password": "hunter2-secret)"},
        {"not an object", R"(["hunter2-secret"])"},
        {"empty", ""},
        {"number out of range", R"({"a": 1e999, "lan_password": "hunter2-secret"})"},
        {"integer out of range", R"({"hunter2-secret": -1e400})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the previous case's backup makes the comparison below see only what this case's
        // file produced.
        QFile::remove(preferencesBackupPath(storePath()));
        writeFile(storePath(), c.content);
        LogCapture log;
        auto container = makeContainer();
        const auto store = openStore(*container);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->keys().isEmpty());
        EXPECT_EQ(container->read(bufferSizeProvider)->state(), 1000);
        // The damaged file must be gone from the store path, moved aside rather than copied.
        EXPECT_FALSE(QFile::exists(storePath()));
        EXPECT_EQ(readFile(preferencesBackupPath(storePath())), c.content) << "kept aside, not lost";
        EXPECT_TRUE(log.has(QStringLiteral("[ERROR] [app.preferences] error initializing preferences")));
        // Checked across all captured lines, because a parser message could echo part of the file,
        // including the marker text planted in each case.
        EXPECT_FALSE(log.texts().join(u'\n').contains(QStringLiteral("hunter2"))) << "the parser's text quotes content";
    }
}

TEST_F(StoreTest, IntegersAndRealsKeepTheirKind)
{
    {
        auto container = makeContainer();
        openStore(*container);
        run(container->read(bufferSizeProvider)->update(868));
        run(container->read(widthProvider)->update(868.0));
    }
    const QByteArray file = readFile(storePath());
    // The integer is written without a decimal point, followed by a newline or a comma depending
    // on where the key lands in the object.
    EXPECT_TRUE(file.contains("\"log-buffer-size\": 868\n") || file.contains("\"log-buffer-size\": 868,"));
    // The real keeps its ".0", which is what lets it read back as a double rather than as an
    // integer.
    EXPECT_TRUE(file.contains("868.0"));

    auto container = makeContainer();
    const auto store = openStore(*container);
    // PreferenceValue is a variant: integers come back as qint64 and reals as double.
    EXPECT_TRUE(std::holds_alternative<qint64>(*store->get(QStringLiteral("log-buffer-size"))));
    EXPECT_TRUE(std::holds_alternative<double>(*store->get(QStringLiteral("window_width"))));
    EXPECT_EQ(container->read(bufferSizeProvider)->state(), 868);
    EXPECT_EQ(container->read(widthProvider)->state(), 868.0);

    // A real where an integer is declared (and the other way round) is another kind: the default.
    LogCapture log;
    const PreferencesEntry<int> asInt(*store, QStringLiteral("window_width"), 7);
    const PreferencesEntry<double> asReal(*store, QStringLiteral("log-buffer-size"), 0.5);
    EXPECT_EQ(asInt.read(), 7);
    EXPECT_EQ(asReal.read(), 0.5);
    EXPECT_TRUE(log.has(QStringLiteral("[WARN] [infra.PreferencesEntry] error getting preference[window_width]: "
                                       "the stored value is a real number, not an integer")));
}

TEST_F(StoreTest, WriteFailureChangesNothing)
{
    auto container = makeContainer();
    const auto store = openStore(*container);
    const auto pref = container->read(bufferSizeProvider);
    run(pref->update(2000));

    // The directory turns into a file: no temporary file can be made there, not even by root.
    ASSERT_TRUE(QDir(dirPath()).removeRecursively());
    writeFile(dirPath(), "in the way");
    LogCapture log;
    int changes = 0;
    // Counting stateChanged shows that a failed write emits nothing.
    QObject::connect(pref.get(), &Notifier::stateChanged, [&] { ++changes; });
    run(pref->update(3000));
    EXPECT_EQ(pref->state(), 2000);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(*store->get(QStringLiteral("log-buffer-size")), PreferenceValue(qint64(2000))) << "memory unchanged";
    EXPECT_TRUE(log.has(QStringLiteral("error updating preference[log-buffer-size]: cannot write [")));
    // Removes the blocking file so the directory path is free again.
    QFile::remove(dirPath());
}

TEST_F(StoreTest, FileIsReadableByItsOwnerOnly)
{
    writeFile(storePath(), "{}");
    // Starts as 0604, readable by others, to show that a save tightens an existing file rather
    // than only setting 0600 on new ones.
    QFile::setPermissions(storePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    auto container = makeContainer();
    openStore(*container);
    run(container->read(bufferSizeProvider)->update(10));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &info), 0);
    // Only the permission bits are compared; 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
