// Views bound to catalogue texts follow a change of locale.
#include "core/localization/l10n.h"
#include "core/localization/translations_loader.h"

#include "l10n_test_support.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// Called in SetUp so that the module imported as Wendrake is registered before load compiles any
// document.
void qml_register_types_Wendrake();

using namespace wendrake;

namespace {

// Loads inline QML documents into one engine per test and gives the process-wide L10n singleton an
// empty catalogue again after each test.
class QmlBinding : public test::CatalogueFixture {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs before the types are registered and the import path is
        // added.
        CatalogueFixture::SetUp();
        qml_register_types_Wendrake();
        // qrc:/qt/qml is the resource prefix where Qt 6 places built QML modules, so the engine
        // finds imported modules there.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void TearDown() override
    {
        // The singleton outlives the fixture, so without this a German catalogue set by one test
        // would still be in force in the next.
        L10n::instance()->setTranslations(std::make_shared<const Translations>());
        CatalogueFixture::TearDown();
    }

    // Returns the created root object, or null with a failure that carries the component's errors;
    // callers ASSERT on the result before they use it.
    std::unique_ptr<QObject> load(const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        // The URL only names the in-memory document for resolution and error messages; setData
        // supplies the text, so no resource by that name has to exist.
        component.setData(qml, QUrl(QStringLiteral("qrc:/l10n_test.qml")));
        std::unique_ptr<QObject> object(component.create());
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }

    QQmlEngine engine;
};

} // namespace

TEST_F(QmlBinding, ABoundTextChangesWithTheLocale)
{
    auto view = load(R"(
        import QtQuick
        import Wendrake
        Item {
            property string title: L10n.tr.text("pages.home.title")
            property string count: L10n.tr.text("pages.profiles.msg.update.bulkSuccess", {count: 2})
            property string info: L10n.tr.rich("intro.info")
            property string locale: L10n.locale
            property bool reloading: L10n.reloading
        })");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->property("title").toString(), "Home");
    EXPECT_EQ(view->property("count").toString(), "2 profiles updated");
    EXPECT_EQ(view->property("locale").toString(), "en");
    EXPECT_TRUE(view->property("info").toString().contains(u"<a href=\"tap_source\">Open source</a>"));

    L10n *l10n = L10n::instance();
    QSignalSpy changed(l10n, &L10n::changed);
    // Handing back the current catalogue with true sets reloading without emitting changed, so
    // bound texts keep their English values meanwhile.
    l10n->setTranslations(l10n->current(), true);
    EXPECT_TRUE(view->property("reloading").toBool());
    EXPECT_EQ(changed.count(), 0);

    // A built German catalogue with false ends the reload: one changed signal, reloading false,
    // and every binding re-evaluated, including the plural with count 2 and the rich text's link.
    l10n->setTranslations(test::run(build(AppLocale::de)), false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(view->property("reloading").toBool());
    EXPECT_EQ(view->property("title").toString(), "Startseite");
    EXPECT_EQ(view->property("count").toString(), "2 Profile aktualisiert");
    EXPECT_EQ(view->property("locale").toString(), "de");
    EXPECT_TRUE(view->property("info").toString().contains(u"<a href=\"tap_license\">Lizenz</a>"));
}

TEST_F(QmlBinding, QtsComponentTextsFollowWhereQtTranslatesThem)
{
    // Translates under Qt's own context, so the result shows what an installed Qt catalogue gives,
    // independent of the app's catalogue.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    ToolkitTranslations toolkit;
    // apply reports whether Qt's catalogue for the locale was found and installed; the failure
    // message names the directory searched.
    ASSERT_TRUE(toolkit.apply(AppLocale::de))
        << "qt's catalogues (qt6-translations-l10n) are not in " << ToolkitTranslations::directory().toStdString();
    EXPECT_EQ(cancel(), "Abbrechen");
    // Amharic: Qt has no catalogue, its components speak English.
    EXPECT_FALSE(toolkit.apply(AppLocale::am));
    // A failed apply also leaves no translator installed, so the German text does not linger and
    // Cancel comes back in English.
    EXPECT_FALSE(toolkit.installed());
    EXPECT_EQ(cancel(), "Cancel");
    EXPECT_TRUE(toolkit.apply(AppLocale::ptBr));
    EXPECT_EQ(cancel(), "Cancelar");
}
