// One instance per user: the lock, the socket, the hand-over of a later start's arguments and
// the peers that send nothing good. The running instance serves on this thread's event loop
// while a later start decides on a thread of its own, as another process would.
#include "linux/forward_message.h"
#include "linux/single_instance.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace wendrake::launcher;
using namespace wendrake::test;
using namespace std::chrono_literals;

// Each test gets its own QTemporaryDir, so its socket and lock paths never meet another test's,
// and the directory goes with both files when the fixture ends. received keeps each hand-over in
// the order it reached the first instance.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstance::Paths paths() const
    {
        return {m_dir.filePath(QStringLiteral("w.socket")), m_dir.filePath(QStringLiteral("w.lock"))};
    }

    // A first instance that listens and records what later starts hand over.
    std::unique_ptr<SingleInstance> runningInstance()
    {
        auto first = std::make_unique<SingleInstance>(paths());
        // With no other instance holding the lock yet, decide must answer run for the first start.
        EXPECT_EQ(first->decide({}), SingleInstance::Decision::run);
        // The receiver records the arguments and calls done at once, so each hand-over is
        // acknowledged right away.
        first->setReceiver([this](const QStringList &arguments, std::function<void()> done) {
            received.append(arguments);
            done();
        });
        // setReceiver comes before listen, so a connection that arrives as soon as the socket
        // opens already has somewhere to go.
        EXPECT_TRUE(first->listen());
        return first;
    }

    // A later start's decision, made off this thread while this one serves.
    SingleInstance::Decision laterStart(const QStringList &arguments, std::chrono::milliseconds wait = 5s)
    {
        // decide may block while it talks to the first instance, whose server runs on this
        // thread's event loop, so it needs a thread of its own. std::launch::async makes
        // std::async start that thread at once.
        auto decided = std::async(std::launch::async, [this, arguments, wait] {
            SingleInstance later(paths());
            return later.decide(arguments, wait);
        });
        // Polls the future through waitUntil for up to 30 s instead of blocking in get(), so this
        // thread keeps serving. get() then returns the decision or rethrows what decide threw.
        waitUntil([&] { return decided.wait_for(0ms) == std::future_status::ready; }, 30s);
        return decided.get();
    }

    QTemporaryDir m_dir;
    QList<QStringList> received;
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverItsArgumentsAndGivesWay)
{
    auto first = runningInstance();
    // The link's query holds --autostart inside a longer argument, and --minimized follows as a
    // second argument; both must come back unchanged.
    const QStringList link{QStringLiteral("wendrake://import/https%3A%2F%2Fe.x%2Fs?n=--autostart"),
                           QStringLiteral("--minimized")};
    EXPECT_EQ(laterStart(link), SingleInstance::Decision::gaveWay);
    EXPECT_EQ(laterStart({QStringLiteral("--autostart")}), SingleInstance::Decision::gaveWay);
    // A start with no arguments still gives way and is recorded as an empty list, which is the
    // second entry expected below. The start with --autostart alone adds no entry.
    EXPECT_EQ(laterStart({}), SingleInstance::Decision::gaveWay);
    drainEvents();
    // The flag counts only as a whole argument: the link that holds it is handed over; the
    // start at login sends nothing.
    EXPECT_EQ(received, (QList<QStringList>{link, {}}));
}

TEST_F(SingleInstanceTest, TheSocketAdmitsOnlyItsOwner)
{
    auto first = runningInstance();
    const QFileInfo socket(paths().socket);
    ASSERT_TRUE(socket.exists());
    // Masks away every owner and user bit; anything left would be a group or other permission, so
    // the result must be empty.
    EXPECT_EQ(socket.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                       QFile::WriteUser | QFile::ExeUser),
              QFile::Permissions());
    EXPECT_EQ(socket.ownerId(), ::geteuid());
}

TEST_F(SingleInstanceTest, ALaterStartWaitsForAFirstStartThatListensNotYet)
{
    // The first start holds the lock, since decide gave run, but it has not called listen yet.
    SingleInstance first(paths());
    ASSERT_EQ(first.decide({}), SingleInstance::Decision::run);
    first.setReceiver([this](const QStringList &arguments, std::function<void()> done) {
        received.append(arguments);
        done();
    });
    // A foreign file at the socket path changes nothing for the waiting start.
    writeFile(paths().socket, "not a socket");
    auto decided = std::async(std::launch::async, [this] {
        SingleInstance later(paths());
        return later.decide({QStringLiteral("wendrake://import/x")}, 20s);
    });
    // The predicate never holds, so this waits the full 300 ms while events keep turning. That is
    // time enough for a later start that did not wait to have finished.
    waitUntil([] { return false; }, 300ms);
    EXPECT_NE(decided.wait_for(0ms), std::future_status::ready) << "waits while the first has no socket";
    // Only after listen can the waiting start connect; it then has up to 30 s to hand over and
    // give way.
    ASSERT_TRUE(first.listen());
    ASSERT_TRUE(waitUntil([&] { return decided.wait_for(0ms) == std::future_status::ready; }, 30s));
    EXPECT_EQ(decided.get(), SingleInstance::Decision::gaveWay);
    drainEvents();
    EXPECT_EQ(received, (QList<QStringList>{{QStringLiteral("wendrake://import/x")}}));
}

TEST_F(SingleInstanceTest, WithoutASocketInTimeTheLaterStartGivesWay)
{
    SingleInstance first(paths());
    ASSERT_EQ(first.decide({}), SingleInstance::Decision::run);
    // The first start holds the lock but never listens. After 200 ms of waiting, the later start
    // gives up and still gives way instead of running as a second instance.
    EXPECT_EQ(laterStart({QStringLiteral("wendrake://import/x")}, 200ms), SingleInstance::Decision::gaveWay);
}

TEST_F(SingleInstanceTest, AKilledInstancesSocketIsReplaced)
{
    // A bound socket whose owner went without removing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(paths().socket);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    // The socket is bound to the path and then closed without unlinking, which leaves a socket
    // file that nothing listens on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(paths().socket));

    auto first = runningInstance();
    // The stale file did not stop the new server from listening, and a later start reaches it.
    EXPECT_TRUE(first->listening());
    EXPECT_EQ(laterStart({QStringLiteral("a")}), SingleInstance::Decision::gaveWay);
    drainEvents();
    EXPECT_EQ(received, (QList<QStringList>{{QStringLiteral("a")}}));
}

TEST_F(SingleInstanceTest, BadPeersAreDroppedAndTheInstanceServesOn)
{
    auto first = runningInstance();
    // A short peer limit lets the silent peer below be dropped well within the 10 s the loop
    // allows for each drop.
    first->setPeerLimit(300ms);
    // Writes v most significant byte first, so be32(6) gives the bytes 00 00 00 06.
    const auto be32 = [](quint32 v) {
        QByteArray out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(static_cast<char>((v >> shift) & 0xFF));
        return out;
    };
    struct Peer {
        const char *name;
        QByteArray bytes;
        bool closeAfter;
    };
    // "not UTF-8" declares 6 and then sends exactly 6 bytes: a second word and two bytes.
    // "truncated" declares 10 but sends only 6 before it closes. "oversized" declares one more
    // than kMaxForwardBytes and sends nothing else, and "silent" sends nothing at all.
    const std::vector<Peer> peers{
        {"oversized", be32(static_cast<quint32>(kMaxForwardBytes) + 1), false},
        {"not UTF-8", be32(6) + be32(2) + "\xff\xfe", false},
        {"truncated", be32(10) + be32(6) + "ab", true},
        {"silent", QByteArray(), false},
    };
    for (const Peer &p : peers) {
        QLocalSocket peer;
        peer.connectToServer(paths().socket);
        ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::ConnectedState; })) << p.name;
        peer.write(p.bytes);
        // The truncated peer closes its own end once its bytes are written, so the server meets
        // end of stream mid-frame. A short drain lets the server handle that before the next peer
        // connects.
        if (p.closeAfter) {
            waitUntil([&] { return peer.bytesToWrite() == 0; });
            peer.disconnectFromServer();
            drainEvents(20);
            continue;
        }
        // The other peers keep their end open, so the server has to drop them itself, within 10 s
        // each and without writing back.
        EXPECT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 10s))
            << p.name << " is dropped";
        EXPECT_TRUE(peer.readAll().isEmpty()) << p.name << " gets no answer";
    }
    // No bad frame reached the receiver.
    EXPECT_TRUE(received.isEmpty());
    // The instance still serves a good start after every bad peer.
    EXPECT_EQ(laterStart({QStringLiteral("b")}), SingleInstance::Decision::gaveWay);
    drainEvents();
    EXPECT_EQ(received, (QList<QStringList>{{QStringLiteral("b")}}));
}
