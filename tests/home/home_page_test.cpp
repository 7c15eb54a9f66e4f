// The home page in the real window over the stand-in engine: the add button while no profile is
// stored opens the add sheet, and goes once a profile is stored.
#include "../profile_add/add_flow_fixture.h"

namespace wendrake {
namespace {

using test::waitUntil;
using namespace std::chrono_literals;

class HomePageTest : public test::AddFlowFixture {
protected:
    void showHome(int width)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/home/widget/HomePage.qml")));
        const QVariantMap properties{{QStringLiteral("container"), QVariant::fromValue<QObject *>(container.get())}};
        page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        page->setParentItem(window->contentItem());
        page->setSize(QSizeF(width, 720));
    }
    void TearDown() override
    {
        page.reset();
        AddFlowFixture::TearDown();
    }
    std::unique_ptr<QQuickItem> page;
};

TEST_F(HomePageTest, TheAddButtonOpensTheSheetUntilAProfileIsStored)
{
    showHome(800);
    QQuickItem *add = waitFor(QStringLiteral("profile_add_button"));
    ASSERT_TRUE(add);
    click(add);
    ASSERT_TRUE(waitFor(QStringLiteral("addProfileModal")));
    top()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return openRoutes() == 0; }));

    server.answers[QStringLiteral("/sub")] = test::Answer{200, {}, test::subscriptionBody()};
    openSheet(server.url(QStringLiteral("/sub")));
    ASSERT_TRUE(waitUntil([&] { return sheetDone; }, 15s));
    EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("profile_add_button")) == nullptr; }));
    // The card names the stored profile while no connection runs.
    QQuickItem *title = find(QStringLiteral("statusCardTitle"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(waitUntil([&] { return !title->property("text").toString().isEmpty() &&
                                       title->property("text").toString() != QStringLiteral("Location"); }));
}

TEST_F(HomePageTest, TheButtonIsSmallerOnANarrowPage)
{
    showHome(400);
    QQuickItem *button = waitFor(QStringLiteral("tovrelConnectionButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("size").toInt(), 180);
    page->setWidth(420);
    EXPECT_TRUE(waitUntil([&] { return button->property("size").toInt() == 200; }));
}

} // namespace
} // namespace wendrake
