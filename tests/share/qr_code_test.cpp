// The QR codes as drawn, badge and coloured finder patterns included, read back by a decoder.
#include "../profiles_page/dialog_window.h"
#include "features/common/qr_code_dialog/qr_code_item.h"
#include "features/common/qr_code_dialog/share_config.h"
#include "utils/link_parser.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include "support/qr_decode.h"

#include <gtest/gtest.h>

#include <memory>


namespace wendrake {
namespace {

using test::decode;

// Builds a small QML window holding one QrCode item, sets its text and theme flag, waits for it to
// paint, grabs the window image and hands that image to a decoder. SetUp registers the project's
// views and the qrc import path, and every draw call's inline QML depends on both. The tests
// compare the decoded strings with the input in both colour schemes. They also check that text
// beyond the encoder's capacity leaves the item invalid and the picture undecodable.
class QrCodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::registerViews();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // The code as the share dialog draws it, 220 px, in the theme's colours.
    QImage draw(const QString &text, bool dark = false, bool *valid = nullptr)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\nimport Wendrake\n"
                                            "Window { width: 260; height: 260; visible: true; color: 'white'\n"
                                            "  property alias text: code.data\n"
                                            "  property alias valid: code.valid\n"
                                            "  property bool dark: false\n"
                                            "  QrCode { id: code; objectName: 'code'; x: 20; y: 20; width: 220; height: 220\n"
                                            "    finderColor: dark ? '#1F2D7A' : '#293CA0'; moduleColor: '#1B1B1F'\n"
                                            "    badgeColor: dark ? '#B9C3FF' : '#293CA0' } }"),
                          QUrl(QStringLiteral("file:///test/Qr.qml")));
        // component.create() returns a QObject, and the cast yields null if the root is not a
        // window. The unique_ptr deletes the window when draw returns, after the grab.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        // When creation fails, draw returns an empty QImage so the caller gets a null picture
        // instead of dereferencing a null window.
        if (!window)
            return {};
        // These properties are set after creation. The aliases forward text to code.data and read
        // code.valid back, and dark switches the finder and badge colours through the bindings.
        window->setProperty("text", text);
        window->setProperty("dark", dark);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The code is painted on a later frame than the first one.
        QTest::qWait(200);
        // valid is read after the wait, so it reflects the encoding of the text just set.
        if (valid)
            *valid = window->property("valid").toBool();
        return window->grabWindow();
    }

    QQmlEngine engine;
};

TEST_F(QrCodeTest, TheLinkAndTheProxyConfigurationReadBack)
{
    // This link has query characters and a name with an emoji and a slash, so the code must carry
    // multi-byte UTF-8 intact.
    const QString link = LinkParser::generateSubShareLink(
        u"https://sub.example.net/link/7f3a?token=abc&flag=1"_qs, u"Home 🏠 / main"_qs);
    ASSERT_FALSE(link.isEmpty());
    const QString proxy = *compactConfigForQr(uR"({
        "outbounds": [{"type": "vless", "tag": "🇩🇪 Frankfurt", "server": "203.0.113.7", "server_port": 443,
                       "uuid": "00000000-0000-4000-8000-000000000001", "tls": {"enabled": true, "server_name": "cdn.example.org"}}],
        "endpoints": []})"_qs);
    // Every pairing of theme and text is drawn, four pictures in all. Each picture must decode to
    // exactly one string equal to its input.
    for (const bool dark : {false, true}) {
        for (const QString &text : {link, proxy}) {
            bool valid = false;
            const QImage picture = draw(text, dark, &valid);
            EXPECT_TRUE(valid);
            EXPECT_EQ(decode(picture), QStringList{text}) << (dark ? "dark " : "light ") << text.toStdString();
        }
    }
}

TEST_F(QrCodeTest, ATextTooLongForLevelQGivesNoCode)
{
    // 1000 non-Latin characters are 2000 bytes of UTF-8: more than a level-Q code holds.
    const QString text = QString(1000, u'ж');
    EXPECT_FALSE(encodeQr(text).has_value());
    // valid starts true, so reading false proves the item itself reported the failure.
    bool valid = true;
    const QImage picture = draw(text, false, &valid);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(decode(picture).isEmpty());
    // The same count of ASCII characters is only 1000 bytes and still encodes. A size above 21,
    // the side of the smallest QR version, shows the encoder stepped up to a larger version.
    ASSERT_TRUE(encodeQr(QString(1000, u'a')));
    EXPECT_GT(encodeQr(QString(1000, u'a'))->size, 21);
}

} // namespace
} // namespace wendrake
