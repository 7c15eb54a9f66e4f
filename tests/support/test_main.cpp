#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The stand-in core's test switches (devcore/server/core_state.cpp): any free mixed port, so
    // suites running side by side do not meet on the default one, and TUN starts accepted for the
    // tests of the VPN flows. The traffic tests turn both off.
    if (qEnvironmentVariableIsEmpty("DEVCORE_MIXED_PORT_ANY"))
        qputenv("DEVCORE_MIXED_PORT_ANY", "1");
    if (qEnvironmentVariableIsEmpty("DEVCORE_PRETEND_TUN"))
        qputenv("DEVCORE_PRETEND_TUN", "1");
    // As the launcher: the tray's menu needs the widget application.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("WendrakeTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
