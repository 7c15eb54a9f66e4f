#pragma once

#include "app_theme.h"
#include "core/provider/provider.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QQmlEngine;
class QJSEngine;
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// The look the root view binds to: the chosen mode and locale make an AppTheme, the platform's
// brightness picks light or dark for `system`, and every change moves to the new look over
// 200 ms, linearly.
class ThemeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    // The platform's own choice, used by the `system` mode.
    Q_PROPERTY(bool platformDark READ platformDark WRITE setPlatformDark NOTIFY platformDarkChanged)
    Q_PROPERTY(AppThemeData theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY targetChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY targetChanged)
    Q_PROPERTY(int changeDuration READ changeDuration CONSTANT)
public:
    // No default constructor on purpose: QML then builds its Theme through create(), so the views
    // and the C++ readers of the look share the process's instance and its desktop brightness.
    explicit ThemeController(QObject *parent);
    // The process's instance; QML's Theme is this one.
    static ThemeController *instance();
    static ThemeController *create(QQmlEngine *, QJSEngine *);

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    bool platformDark() const { return m_platformDark; }
    void setPlatformDark(bool dark);

    // What is drawn now (between two looks while a change runs).
    const AppThemeData &theme() const { return m_shown; }
    // Where the change leads.
    const AppThemeData &target() const { return m_target; }
    bool dark() const { return m_target.dark(); }
    QString fontFamily() const { return m_target.fontFamily; }
    static int changeDuration() { return 200; }

    // The platform's brightness, as far as it can be read.
    static bool readPlatformDark();

signals:
    void containerChanged();
    void platformDarkChanged();
    void themeChanged();
    void targetChanged();

private:
    void recompute(bool animate);

    QPointer<ProviderContainer> m_container;
    Subscription m_modeWatch;
    Subscription m_localeWatch;
    bool m_platformDark;
    bool m_hasTarget = false;
    AppThemeData m_from;
    AppThemeData m_target;
    AppThemeData m_shown;
    QVariantAnimation m_change;
};

} // namespace wendrake
