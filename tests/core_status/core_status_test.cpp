#include "quorvelcore/proto/qcore.pb.h"
#include "singbox/model/core_status.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

qcore::CoreInfoResponse info(int state, int type = 0, const std::string &message = {})
{
    qcore::CoreInfoResponse r;
    r.set_corestate(static_cast<qcore::CoreStates>(state));
    r.set_messagetype(static_cast<qcore::MessageType>(type));
    r.set_message(message);
    return r;
}

TEST(CoreStatus, FromEveryStateNumber)
{
    const std::vector<std::pair<int, CoreStatus>> cases = {
        {0, CoreStatus::stopped(std::nullopt, QString())},
        {1, CoreStatus::starting()},
        {2, CoreStatus::started()},
        {3, CoreStatus::stopping()},
        {4, CoreStatus::hotReloading()},
        {5, CoreStatus::waiting()},
        {6, CoreStatus::noAvailableProxies()},
        // numbers the table lacks read as STOPPED, the enumeration's value 0
        {7, CoreStatus::stopped(std::nullopt, QString())},
        {1000, CoreStatus::stopped(std::nullopt, QString())},
        {-3, CoreStatus::stopped(std::nullopt, QString())},
    };
    for (const auto &[state, expected] : cases)
        EXPECT_EQ(CoreStatus::fromCoreInfo(info(state)), expected) << state;

    // the message type matters only while stopped
    EXPECT_EQ(CoreStatus::fromCoreInfo(info(2, 15, "x")), CoreStatus::started());
    // an unknown state keeps the alert its message type gives
    EXPECT_EQ(CoreStatus::fromCoreInfo(info(7, 3, "svc")), CoreStatus::stopped(CoreAlert::createService, "svc"));
}

TEST(CoreStatus, AlertOfAStoppedCoreByMessageType)
{
    const std::optional<CoreAlert> none;
    const std::vector<std::pair<int, std::optional<CoreAlert>>> cases = {
        {0, none},
        {1, CoreAlert::emptyConfiguration},
        {2, CoreAlert::startCommandServer},
        {3, CoreAlert::createService},
        {4, CoreAlert::startService},
        {5, CoreAlert::startService},
        {6, CoreAlert::startService},
        {7, none},
        {8, CoreAlert::startService},
        {9, CoreAlert::startService},
        {10, CoreAlert::startService},
        {11, CoreAlert::emptyConfiguration},
        {12, CoreAlert::emptyConfiguration},
        {13, CoreAlert::emptyConfiguration},
        {14, CoreAlert::emptyConfiguration},
        {15, CoreAlert::emptyConfiguration},
        // outside the table: reads as EMPTY
        {16, none},
        {99, none},
    };
    for (const auto &[type, alert] : cases)
        EXPECT_EQ(CoreStatus::fromCoreInfo(info(0, type, "note")), CoreStatus::stopped(alert, QStringLiteral("note")))
            << type;
}

TEST(CoreStatus, EqualityAndTextForm)
{
    const auto plain = CoreStatus::fromCoreInfo(info(0));
    ASSERT_TRUE(plain.asStopped());
    EXPECT_EQ(plain.asStopped()->message, QString()) << "an empty text, not an absent one";
    EXPECT_NE(plain, CoreStatus::stopped());
    EXPECT_NE(CoreStatus::stopped(CoreAlert::startService, "a"), CoreStatus::stopped(CoreAlert::startService, "b"));
    EXPECT_NE(CoreStatus::stopped(CoreAlert::startService, "a"), CoreStatus::stopped(CoreAlert::startFailed, "a"));
    EXPECT_EQ(CoreStatus::stopped(CoreAlert::startService, "a"), CoreStatus::stopped(CoreAlert::startService, "a"));
    EXPECT_EQ(CoreStatus::starting(), CoreStatus::starting());
    EXPECT_NE(CoreStatus::starting(), CoreStatus::started());
    EXPECT_EQ(CoreStatus(), CoreStatus::stopped());

    EXPECT_EQ(CoreStatus::stopped().toString(), "CoreStatus.stopped(alert: null, message: null)");
    EXPECT_EQ(CoreStatus::stopped(CoreAlert::startFailed, "engine exited").toString(),
              "CoreStatus.stopped(alert: CoreAlert.startFailed, message: engine exited)");
    EXPECT_EQ(CoreStatus::noAvailableProxies().toString(), "CoreStatus.noAvailableProxies()");
    EXPECT_EQ(CoreStatus::hotReloading().toString(), "CoreStatus.hotReloading()");
    EXPECT_EQ(enumText(CoreAlert::requestVPNPermission), "CoreAlert.requestVPNPermission");
}

} // namespace
} // namespace wendrake
