#pragma once

#include "tovrel_look.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace wendrake {

class ProviderContainer;

// What the connect button shows and does, from the connection status of `container`. Without a
// container it shows whatever state it is given (the screen tour).
class TovrelButtonModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(QString look READ lookName NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    // The hint opens the failure's alert.
    Q_PROPERTY(bool hintTappable READ hintTappable NOTIFY changed)
    Q_PROPERTY(bool spinning READ spinning NOTIFY changed)
    Q_PROPERTY(QColor spinnerColor READ spinnerColor NOTIFY changed)
    Q_PROPERTY(bool redRing READ redRing NOTIFY changed)
    Q_PROPERTY(bool rays READ rays NOTIFY changed)
    Q_PROPERTY(double emblemOpacity READ emblemOpacity NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    // The rays stand still and the ring glows at full strength.
    Q_PROPERTY(bool reduceAnimations READ reduceAnimations NOTIFY changed)

public:
    explicit TovrelButtonModel(QObject *parent = nullptr);
    ~TovrelButtonModel() override;

    QObject *container() const;
    void setContainer(QObject *container);
    void setState(ConnectionState state);
    void setReduceAnimations(bool on);

    TovrelLook look() const { return tovrelLookOf(m_state); }
    QString lookName() const { return tovrelLookName(look()); }
    QString label() const;
    QString hint() const;
    bool hintTappable() const;
    bool spinning() const { return tovrelStyleOf(look()).spinner.alpha() > 0; }
    QColor spinnerColor() const { return tovrelStyleOf(look()).spinner; }
    bool redRing() const { return tovrelStyleOf(look()).redRing; }
    bool rays() const { return tovrelStyleOf(look()).rays; }
    double emblemOpacity() const { return tovrelStyleOf(look()).emblemOpacity; }
    bool dark() const { return TovrelLookX::isDark(look()); }
    bool enabled() const { return tovrelTapOf(m_state) != TovrelTap::none; }
    QString accessibleName() const;
    bool reduceAnimations() const { return m_reduceAnimations; }

    Q_INVOKABLE void tap();
    // The 32 wedges between the two radii, as an SVG path around (outer, outer).
    Q_INVOKABLE static QString raysPath(double inner, double outer);
    // The glow's strength for a pulse phase (0..1 over both ways): 0.55 .. 1, eased in and out.
    Q_INVOKABLE static double glowStrength(double phase);
    Q_INVOKABLE void showErrorDetails();

signals:
    void containerChanged();
    void changed();

private:
    void follow();

    QPointer<ProviderContainer> m_container;
    ConnectionState m_state;
    bool m_reduceAnimations = false;
    QMetaObject::Connection m_status;
    QMetaObject::Connection m_preference;
    QMetaObject::Connection m_texts;
};

// The button's connect: a loaded "no active profile" explains and opens the add sheet; otherwise
// the experimental-feature notice and then the toggle.
QCoro::Task<void> tovrelConnect(QPointer<ProviderContainer> container);

} // namespace wendrake
