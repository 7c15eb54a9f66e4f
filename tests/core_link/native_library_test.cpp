// Where the core library is looked for, and the per-process secret.
#include "quorvelcore/desktop/quorvel_core_native_library.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

TEST(QuorvelCoreNativeLibrary, OpensOnlyAnExactAbsolutePath)
{
    QTemporaryDir dir;
    setCoreProgramDirectory(dir.path());
    EXPECT_EQ(quorvelCoreLibraryPath(), dir.filePath("libquorvel-core.so"));
    setCoreProgramDirectory({});
    EXPECT_TRUE(QDir::isAbsolutePath(quorvelCoreLibraryPath()));

    const std::vector<std::pair<QString, std::string>> refused{
        {"libquorvel-core.so", "the core library path must be absolute: libquorvel-core.so"},
        {dir.filePath("libquorvel-core.so"),
         "cannot open the core library " + dir.filePath("libquorvel-core.so").toStdString() + ": no such file"},
    };
    for (const auto &[path, message] : refused) {
        try {
            QuorvelCoreNativeLibrary::open(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(QuorvelCoreNativeLibrary, SecretIsOneHundredLettersAndDigitsMadeOnce)
{
    static const QRegularExpression shape("^[A-Za-z0-9]{100}$");
    EXPECT_TRUE(shape.match(secret()).hasMatch()) << secret().toStdString();
    EXPECT_EQ(&secret(), &secret());
    const QString other = generateRandomPassword();
    EXPECT_TRUE(shape.match(other).hasMatch());
    EXPECT_NE(other, secret());
}

} // namespace
} // namespace wendrake
