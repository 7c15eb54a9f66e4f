#pragma once

#include "core/provider/provider.h"
#include "core/dialog/speed_test_target.h"
#include "singbox/model/singbox_config_enum.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace wendrake {

class Translations;

// What the speed-test dialog was opened with and what the user has chosen so far.
struct SpeedTestSetup {
    int shown = 0;
    // Given only when the user may choose between the shown and the chosen proxies.
    std::optional<int> chosen;
    // Whether the dialog offers, and stores, how many of the fastest to test.
    bool limitFlag = false;
    SpeedTestDirection direction = SpeedTestDirection::upload;
    int size = 1;
    SpeedTestTarget target = SpeedTestTarget::shown;
    // 0 or less: all.
    int limit = 20;
};

// What the dialog derives from its setup, again at every change.
struct SpeedTestPlan {
    int count = 0;
    // The limit that applies; 0 when every proxy is tested.
    int effectiveLimit = 0;
    int tested = 0;
    // Megabytes the test moves.
    qint64 estimate = 0;
    bool heavy = false;
    QList<int> sizeChoices;
    QList<int> limitChoices;
    bool showWhich = false;
    bool chosenEnabled = false;
    bool showLimit = false;
};

SpeedTestPlan speedTestPlanOf(const SpeedTestSetup &setup);
// "≈ 20 MB", "≈ 1.0 GB".
QString speedTestAmount(qint64 megabytes);
// The line under the estimate.
QString speedTestDetail(const Translations &t, const SpeedTestSetup &setup, const SpeedTestPlan &plan);
// Orange from 500 MB, otherwise the theme's primary colour.
QColor speedTestAccent(bool heavy, bool dark, const QColor &primary);

// The speed-test dialog's state: read from the options when the container is set, written back
// by start(), which then asks the view to close with the target.
class SpeedTestDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY inputsChanged)
    Q_PROPERTY(int shownCount READ shownCount WRITE setShownCount NOTIFY inputsChanged)
    // -1: the dialog offers no choice of proxies.
    Q_PROPERTY(int chosenCount READ chosenCount WRITE setChosenCount NOTIFY inputsChanged)
    Q_PROPERTY(bool limitFlag READ limitFlag WRITE setLimitFlag NOTIFY inputsChanged)
    Q_PROPERTY(bool dark MEMBER m_dark NOTIFY changed)
    Q_PROPERTY(QColor primary MEMBER m_primary NOTIFY changed)
    Q_PROPERTY(QString direction READ direction NOTIFY changed)
    Q_PROPERTY(int size READ size NOTIFY changed)
    Q_PROPERTY(QString target READ target NOTIFY changed)
    Q_PROPERTY(int selectedLimit READ selectedLimit NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QVariantList sizeChoices READ sizeChoices NOTIFY changed)
    Q_PROPERTY(QVariantList limitChoices READ limitChoices NOTIFY changed)
    Q_PROPERTY(bool showWhich READ showWhich NOTIFY changed)
    Q_PROPERTY(bool chosenEnabled READ chosenEnabled NOTIFY changed)
    Q_PROPERTY(bool showLimit READ showLimit NOTIFY changed)
    Q_PROPERTY(QString amount READ amount NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(bool cleared READ cleared NOTIFY changed)
    Q_PROPERTY(bool clearing READ clearing NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
public:
    explicit SpeedTestDialogState(QObject *parent = nullptr);

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    int shownCount() const { return m_setup.shown; }
    void setShownCount(int count);
    int chosenCount() const { return m_setup.chosen.value_or(-1); }
    void setChosenCount(int count);
    bool limitFlag() const { return m_setup.limitFlag; }
    void setLimitFlag(bool on);

    const SpeedTestSetup &setup() const { return m_setup; }
    const SpeedTestPlan &plan() const { return m_plan; }
    QString direction() const;
    int size() const { return m_setup.size; }
    QString target() const;
    int selectedLimit() const { return m_plan.effectiveLimit; }
    int count() const { return m_plan.count; }
    QVariantList sizeChoices() const;
    QVariantList limitChoices() const;
    bool showWhich() const { return m_plan.showWhich; }
    bool chosenEnabled() const { return m_plan.chosenEnabled; }
    bool showLimit() const { return m_plan.showLimit; }
    QString amount() const { return speedTestAmount(m_plan.estimate); }
    QString detail() const;
    QColor accent() const { return speedTestAccent(m_plan.heavy, m_dark, m_primary); }
    bool cleared() const { return m_cleared; }
    bool clearing() const { return m_clearing; }
    bool starting() const { return m_starting; }

    Q_INVOKABLE void setDirection(const QString &name);
    Q_INVOKABLE void setSize(int megabytes);
    Q_INVOKABLE void setTarget(const QString &name);
    Q_INVOKABLE void setLimit(int limit);
    // Asks the core to forget the saved results; "Cleared" only once it confirmed.
    Q_INVOKABLE void clear();
    // Stores the choices, then emits finished with the target.
    Q_INVOKABLE void start();

    QCoro::Task<void> clearFlow();
    QCoro::Task<void> startFlow();

signals:
    void inputsChanged();
    void changed();
    void finished(const QString &target);

private:
    void update();

    QPointer<ProviderContainer> m_container;
    SpeedTestSetup m_setup;
    SpeedTestPlan m_plan;
    bool m_dark = false;
    QColor m_primary;
    bool m_cleared = false;
    bool m_clearing = false;
    bool m_starting = false;
};

// Lets the user pick the size of one speed test and stores it; Cancel stores nothing.
QCoro::Task<void> chooseUploadTestSize(ProviderContainer &container);

} // namespace wendrake
