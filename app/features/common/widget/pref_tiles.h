#pragma once

#include "core/localization/app_locale.h"
#include "core/logger/logger.h"
#include "core/provider/provider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <vector>

namespace wendrake {

// The language picker's order: English and Persian first, then the catalogue's order.
const std::vector<AppLocale> &localeOrder();

// What the general preference tiles share: the container and a change signal for the views.
class PrefTileModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
public:
    using QObject::QObject;
    QObject *container() const { return m_container; }
    void setContainer(QObject *container);

signals:
    void containerChanged();
    void changed();

protected:
    // Follows what the tile shows; called whenever the container changes.
    virtual void follow(ProviderContainer &container) = 0;
    QPointer<ProviderContainer> m_container;
    std::vector<Subscription> m_watches;

private:
    QMetaObject::Connection m_texts;
};

// The interface language: its own name and flag; a tap picks another.
class LocalePrefTileModel : public PrefTileModel {
    Q_OBJECT
    QML_ELEMENT
    WENDRAKE_APP_LOGGER(LocalePrefTile)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString flagCode READ flagCode NOTIFY changed)
public:
    using PrefTileModel::PrefTileModel;
    QString subtitle() const;
    QString flagCode() const;

    Q_INVOKABLE void pick() { launchPick(); }
    // The picker, then the new locale stored; `chosen` follows a pick, not a dismissal or reset.
    QCoro::Task<void> pickLocale();

signals:
    // The stored name ("ptBr") of the locale now in force.
    void chosen(const QString &locale);

protected:
    void follow(ProviderContainer &container) override;

private:
    void launchPick();
    AppLocale current() const;
};

// System, light, dark or black.
class ThemeModePrefTileModel : public PrefTileModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // "auto", "light", "dark" or "contrast".
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
public:
    using PrefTileModel::PrefTileModel;
    QString subtitle() const;
    QString icon() const;
    Q_INVOKABLE void pick();
    QCoro::Task<void> pickMode();

protected:
    void follow(ProviderContainer &container) override;
};

// What closing the window does.
class ClosingPrefTileModel : public PrefTileModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
public:
    using PrefTileModel::PrefTileModel;
    QString subtitle() const;
    Q_INVOKABLE void pick();
    QCoro::Task<void> pickAction();

protected:
    void follow(ProviderContainer &container) override;
};

// The opt-in to error reporting.
class EnableAnalyticsPrefTileModel : public PrefTileModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checked READ checked NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    using PrefTileModel::PrefTileModel;
    bool checked() const;
    bool busy() const;
    Q_INVOKABLE void toggle();
    // Decided by the value shown, not by where the switch was moved to.
    QCoro::Task<void> toggleConsent();

protected:
    void follow(ProviderContainer &container) override;
};

// Where a one-line text that does not fit stands at `seconds` into its loop: 2 s still, to the
// end at 30 px/s, 2 s still, back again. Zero when it fits.
class TextScrollSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static constexpr double speed = 30;
    static constexpr double pause = 2;
    // The loop's length for a text `overflow` pixels wider than its box.
    Q_INVOKABLE static double period(double overflow);
    Q_INVOKABLE static double offset(double seconds, double overflow);
};

} // namespace wendrake
