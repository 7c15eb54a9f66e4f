#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// The splash screen, held for the whole process: showing from the start until the first
// remove(), which fades it out once. The root window carries it (SplashCover.qml) above whatever
// the start-up sequence puts beneath it.
class NativeSplash : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(bool removed READ removed NOTIFY showingChanged)
    Q_PROPERTY(QColor background READ background NOTIFY backgroundChanged)
    Q_PROPERTY(QUrl logo READ logo CONSTANT)
    Q_PROPERTY(int logoSize READ logoSize CONSTANT)
    Q_PROPERTY(int fadeMilliseconds READ fadeMilliseconds CONSTANT)
public:
    static NativeSplash &instance();
    static NativeSplash *create(QQmlEngine *, QJSEngine *);

    bool showing() const { return m_showing; }
    bool removed() const { return m_removed; }
    QColor background() const;
    QUrl logo() const { return m_logo; }
    int logoSize() const { return 96; }
    int fadeMilliseconds() const { return 200; }

    static QColor backgroundFor(bool dark) { return dark ? QColor::fromRgba(0xFF121318) : QColor::fromRgba(0xFFFBF8FF); }

    // Makes the root window (hidden; the window notifier shows it) with the splash alone in it.
    // Null when the window cannot be made; the error is logged.
    QQuickWindow *preserve(QQmlEngine &engine);
    QQuickWindow *window() const { return m_window; }
    // Puts `child` beneath the splash, filling the window; the splash stays on top until removed.
    void cover(QQuickItem *child);

    // Starts the fade-out; only the first call acts.
    Q_INVOKABLE void remove();

    // The logo (tests point it at a missing file).
    void setLogo(const QUrl &logo) { m_logo = logo; }
    // Back to the start state (tests only).
    void resetForTest();

signals:
    void showingChanged();
    void backgroundChanged();

private:
    NativeSplash();

    bool m_showing = true;
    bool m_removed = false;
    QUrl m_logo{QStringLiteral("qrc:/qt/qml/Wendrake/assets/images/logo.svg")};
    QPointer<QQuickWindow> m_window;
};

} // namespace wendrake
