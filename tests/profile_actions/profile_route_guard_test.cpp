// A profile page opens only for a profile the store holds.
#include "features/app/router/router_notifier.h"
#include "profile_actions_fixture.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::run;

class ProfileRouteGuardTest : public test::ProfileActionsFixture {
};

TEST_F(ProfileRouteGuardTest, OnlyAStoredProfileIdPasses)
{
    const RemoteProfileEntity stored = addRemote(QStringLiteral("/guarded"));
    // Builds a match whose only path parameter is id and runs the guard over a guarded pointer to
    // the container.
    auto allowed = [&](const QString &id) {
        RouteMatch match;
        match.pathParameters.insert(QStringLiteral("id"), id);
        return run(profileRouteGuard(QPointer<ProviderContainer>(container.get()), match));
    };
    EXPECT_TRUE(allowed(stored.id));
    // An id shaped like a stored one but absent from the store is refused, and so is a free-form
    // string.
    EXPECT_FALSE(allowed(QStringLiteral("0f0e0d0c-0b0a-4909-8807-060504030201")));
    EXPECT_FALSE(allowed(QStringLiteral("' OR 1=1 --")));
    // A match with no id parameter passes.
    EXPECT_TRUE(run(profileRouteGuard(QPointer<ProviderContainer>(container.get()), RouteMatch{})))
        << "a location without a profile id is not the guard's business";
}

} // namespace
} // namespace wendrake
