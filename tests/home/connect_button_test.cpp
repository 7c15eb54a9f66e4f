#include "../profile_add/add_flow_fixture.h"

#include "features/home/widget/tovrel_button_model.h"

namespace wendrake {
namespace {

using test::Answer;
using test::run;
using test::waitUntil;
using namespace std::chrono_literals;

class ConnectButtonTest : public test::AddFlowFixture {
protected:
    // Adds a subscription through the sheet and waits until it is stored.
    void addSubscription()
    {
        server.answers[QStringLiteral("/sub")] = Answer{200, {}, test::subscriptionBody()};
        openSheet(server.url(QStringLiteral("/sub")));
        ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 15s));
        ASSERT_TRUE(activeProfile().has_value());
    }
    void follow(TovrelButtonModel &model)
    {
        QObject::connect(&model, &TovrelButtonModel::changed, &model, [this, &model] {
            if (labels.isEmpty() || labels.last() != model.label())
                labels << model.label();
        });
    }
    QStringList labels;
};

TEST_F(ConnectButtonTest, ATapConnectsAndASecondOneStops)
{
    addSubscription();
    TovrelButtonModel model;
    model.setContainer(container.get());
    follow(model);
    ASSERT_TRUE(waitUntil([&] { return model.look() == TovrelLook::disconnected; }));
    EXPECT_EQ(model.label(), QStringLiteral("Off"));
    model.tap();
    ASSERT_TRUE(waitUntil([&] { return model.look() == TovrelLook::connected; }, 20s)) << labels.join(u'|').toStdString();
    EXPECT_EQ(model.label(), QStringLiteral("Protected"));
    EXPECT_TRUE(labels.contains(QStringLiteral("Connecting…"))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(model.rays());
    EXPECT_EQ(model.accessibleName(), QStringLiteral("Disconnect"));
    EXPECT_EQ(openRoutes(), 0);
    model.tap();
    ASSERT_TRUE(waitUntil([&] { return model.look() == TovrelLook::disconnected; }, 20s));
    EXPECT_EQ(model.label(), QStringLiteral("Off"));
}

TEST_F(ConnectButtonTest, WithoutAProfileATapExplainsAndOffersTheSheet)
{
    TovrelButtonModel model;
    model.setContainer(container.get());
    ASSERT_TRUE(waitUntil([&] { return model.look() == TovrelLook::disconnected; }));
    model.tap();
    ASSERT_TRUE(waitUntil([&] { return openRoutes() == 1; }, 5s));
    EXPECT_TRUE(waitFor(QStringLiteral("noActiveProfileMessage"), 3s));
    top()->dismiss();
    // The sheet follows once the dialog is closed; the connection is not touched.
    ASSERT_TRUE(waitFor(QStringLiteral("addProfileModal"), 3s));
    EXPECT_EQ(model.look(), TovrelLook::disconnected);
}

TEST_F(ConnectButtonTest, AnEarlyTapWaitsForTheStoredProfileInsteadOfAskingForOne)
{
    addSubscription();
    dropContainer();
    makeContainer(true); // the same files, the profile store held back
    TovrelButtonModel model;
    model.setContainer(container.get());
    ASSERT_TRUE(waitUntil([&] { return model.look() == TovrelLook::disconnected; }));
    model.tap();
    QTest::qWait(400);
    EXPECT_EQ(openRoutes(), 0); // no "Choose a profile"
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return model.look() == TovrelLook::connected; }, 20s));
    EXPECT_EQ(openRoutes(), 0);
    model.tap();
    ASSERT_TRUE(waitUntil([&] { return model.look() == TovrelLook::disconnected; }, 20s));
}

} // namespace
} // namespace wendrake
