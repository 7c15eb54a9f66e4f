/*
 * Tracks whether the desktop prefers dark. Outside Windows it reads the portal's appearance
 * color-scheme over the session bus at construction and listens for the portal's SettingChanged
 * signal. On every platform it also filters application palette-change events. Both paths store
 * their input and call update, which reruns isDark and emits darkChanged only when the answer
 * flips. The singleton is created on first use and lives for the whole process.
 */
#include "core/theme/platform_brightness.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#endif

namespace wendrake {

namespace {

constexpr const char *portalService = "org.freedesktop.portal.Desktop";
constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
constexpr const char *portalSettings = "org.freedesktop.portal.Settings";
constexpr const char *appearance = "org.freedesktop.appearance";
constexpr const char *colorScheme = "color-scheme";

#ifndef Q_OS_WIN
// The portal wraps the value in one or two variants, depending on its version.
std::optional<uint> unwrapScheme(QVariant value)
{
    // Unwraps at most three QDBusVariant layers. A value nested deeper stays wrapped and then
    // fails the number conversion below.
    for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that does not convert to an unsigned number counts as no answer, the same as an
    // absent portal.
    if (!ok)
        return std::nullopt;
    return scheme;
}

std::optional<uint> readPortalScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is no portal, and the palette alone decides.
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(portalService), QLatin1String(portalPath),
                                                       QLatin1String(portalSettings), QStringLiteral("Read"));
    call << QLatin1String(appearance) << QLatin1String(colorScheme);
    // The splash waits for this; a portal that is slow to answer counts as absent.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    // An error reply, a timeout and an empty reply all give none.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrapScheme(reply.arguments().first());
}
#endif

} // namespace

#ifndef Q_OS_WIN
class PortalListener : public QObject {
    Q_OBJECT
public:
    explicit PortalListener(PlatformBrightness *owner) : QObject(owner), m_owner(owner)
    {
        // The slot is connected by its string signature, which is why this class needs Q_OBJECT
        // and the moc include at the end of the file.
        QDBusConnection::sessionBus().connect(QLatin1String(portalService), QLatin1String(portalPath),
                                              QLatin1String(portalSettings), QStringLiteral("SettingChanged"), this,
                                              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }

public slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        // The portal reports every setting change; only the appearance color-scheme key matters
        // here.
        if (group != QLatin1String(appearance) || key != QLatin1String(colorScheme))
            return;
        // Writes the owner's private field directly, which the friend declaration allows. An
        // unreadable value clears the portal preference.
        m_owner->m_portalScheme = unwrapScheme(QVariant::fromValue(value));
        m_owner->update();
    }

private:
    PlatformBrightness *m_owner;
};
#endif

PlatformBrightness &PlatformBrightness::instance()
{
    static PlatformBrightness *brightness = new PlatformBrightness();
    return *brightness;
}

PlatformBrightness::PlatformBrightness()
{
#ifndef Q_OS_WIN
    m_portalScheme = readPortalScheme();
    // The listener is parented to the owner, so it is destroyed with it. It is not made at all
    // when there is no bus.
    if (QDBusConnection::sessionBus().isConnected())
        new PortalListener(this);
#endif
    // Without an application object, no palette-change events are filtered.
    if (qApp)
        qApp->installEventFilter(this);
    m_dark = isDark(m_portalScheme, QGuiApplication::palette().color(QPalette::Window));
}

bool PlatformBrightness::isDark(std::optional<uint> portalScheme, const QColor &windowColor)
{
    // Portal value 1 forces dark and 2 forces light. A value of 0, any other value, or none falls
    // to the window colour: lightness 40 is dark, while 128 and 200 are light.
    if (portalScheme == 1u)
        return true;
    if (portalScheme == 2u)
        return false;
    return windowColor.lightness() < 128;
}

void PlatformBrightness::refresh()
{
#ifndef Q_OS_WIN
    m_portalScheme = readPortalScheme();
#endif
    update();
}

void PlatformBrightness::update()
{
    const bool next = isDark(m_portalScheme, QGuiApplication::palette().color(QPalette::Window));
    // Emits only on a flip, so repeated palette events that give the same brightness stay silent.
    if (next == m_dark)
        return;
    m_dark = next;
    emit darkChanged();
}

bool PlatformBrightness::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    // The event is never consumed; it still reaches its target.
    return QObject::eventFilter(watched, event);
}

} // namespace wendrake

#ifndef Q_OS_WIN
#include "platform_brightness.moc"
#endif
