/*
 * Keeps one process-wide splash object that QML and C++ share. create hands QML that same
 * instance, and C++ keeps ownership of it. preserve builds the root window from Main.qml once and
 * caches it, and cover then moves the start-up view into that window's "splashContent" item.
 * remove switches showing off a single time, and the QML side reads that to fade out. The
 * background colour follows PlatformBrightness through backgroundChanged.
 */
#include "core/splash/native_splash.h"

#include "core/logger/logger.h"
#include "core/theme/platform_brightness.h"

#include <QQmlComponent>

namespace wendrake {

NativeSplash &NativeSplash::instance()
{
    // Allocated once and never deleted, so references to it stay valid for the whole process.
    static NativeSplash *splash = new NativeSplash();
    return *splash;
}

NativeSplash *NativeSplash::create(QQmlEngine *, QJSEngine *)
{
    // CppOwnership stops the QML engine from deleting the singleton it was handed.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

NativeSplash::NativeSplash()
{
    connect(&PlatformBrightness::instance(), &PlatformBrightness::darkChanged, this, &NativeSplash::backgroundChanged);
}

QColor NativeSplash::background() const
{
    return backgroundFor(PlatformBrightness::instance().dark());
}

QQuickWindow *NativeSplash::preserve(QQmlEngine &engine)
{
    // Later calls return the cached window rather than making a second one.
    if (m_window)
        return m_window;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/qml/Main.qml")));
    QObject *made = component.create(engine.rootContext());
    auto *window = qobject_cast<QQuickWindow *>(made);
    if (!window) {
        // An object that is not a QQuickWindow is deleted here, so it is not left without an
        // owner.
        delete made;
        bootLogger().error(QStringLiteral("the splash window could not be made"), component.errorString());
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_window = window;
    return window;
}

void NativeSplash::cover(QQuickItem *child)
{
    if (!m_window || !child)
        return;
    auto *slot = m_window->findChild<QQuickItem *>(QStringLiteral("splashContent"));
    if (!slot) {
        bootLogger().error(QStringLiteral("the splash window has no place for the root view"));
        return;
    }
    child->setParent(slot);
    child->setParentItem(slot);
    child->setSize(slot->size());
    // The size is copied once and then kept in step by these two connections. The child is their
    // context object, so they end when the child is destroyed.
    connect(slot, &QQuickItem::widthChanged, child, [slot, child] { child->setWidth(slot->width()); });
    connect(slot, &QQuickItem::heightChanged, child, [slot, child] { child->setHeight(slot->height()); });
}

void NativeSplash::remove()
{
    if (m_removed)
        return;
    // removed shares the showingChanged notifier, so this one emit refreshes both properties.
    m_removed = true;
    m_showing = false;
    emit showingChanged();
}

void NativeSplash::resetForTest()
{
    // m_window is a QPointer, so it reads null after the delete, and the next preserve builds a
    // fresh window.
    delete m_window;
    m_removed = false;
    m_showing = true;
    emit showingChanged();
}

} // namespace wendrake
