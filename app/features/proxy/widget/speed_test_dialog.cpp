/*
 * Derives the speed-test dialog's plan from its setup and runs the dialog state that QML binds to.
 * speedTestPlanOf is a pure function, and update() reruns it after every input or choice. Every
 * getter reads the setup or that plan, so one changed signal refreshes all outputs. setContainer
 * seeds direction, size and limit from the stored options. startFlow writes the current choices
 * back one option at a time and then emits finished, while clearFlow asks the proxies overview to
 * drop saved results. chooseUploadTestSize is a separate radio dialog for the same size option.
 */
#include "features/proxy/widget/speed_test_dialog.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "features/proxy/overview/proxies_overview_notifier.h"
#include "features/settings/data/config_options.h"

#include <algorithm>

namespace wendrake {

namespace {

const QList<int> kSizes{1, 5, 10, 50};
const QList<int> kLimits{5, 10, 20, 50};

// Appends the extra value only when it is given and not already present, then sorts ascending. For
// example, ({1,5,10,50}, 20) gives {1,5,10,20,50}, so a stored value outside the presets still
// appears as a choice.
QList<int> sortedWith(QList<int> values, std::optional<int> extra)
{
    if (extra && !values.contains(*extra))
        values << *extra;
    std::sort(values.begin(), values.end());
    return values;
}

QVariantList variants(const QList<int> &values)
{
    QVariantList out;
    for (int v : values)
        out << v;
    return out;
}

} // namespace

SpeedTestPlan speedTestPlanOf(const SpeedTestSetup &s)
{
    SpeedTestPlan p;
    // Counts the chosen proxies only when the chosen target is set and a chosen count exists;
    // otherwise it counts the shown ones.
    p.count = s.target == SpeedTestTarget::chosen && s.chosen ? *s.chosen : s.shown;
    // A limit applies only when it is at least 1 and below the count. Example: shown 30, limit 20,
    // size 10, both directions gives tested 20 and an estimate of 10·20·2 = 400 MB, which is not
    // heavy. A limit of 30 or more tests all 30.
    p.effectiveLimit = s.limitFlag && s.limit >= 1 && s.limit < p.count ? s.limit : 0;
    p.tested = p.effectiveLimit > 0 ? p.effectiveLimit : p.count;
    p.estimate = qint64(s.size) * p.tested * (s.direction == SpeedTestDirection::both ? 2 : 1);
    p.heavy = p.estimate >= 500;
    p.sizeChoices = sortedWith(kSizes, s.size);
    QList<int> limits = sortedWith(kLimits, s.limit > 0 ? std::optional<int>(s.limit) : std::nullopt);
    // Limits that would test everything are dropped. With count 30 and limit 25, {5,10,20,25,50}
    // becomes {5,10,20,25}.
    limits.removeIf([&p](int v) { return v >= p.count; });
    p.limitChoices = limits;
    p.showWhich = s.chosen.has_value();
    // A chosen count of 0 still shows the choice but disables it.
    p.chosenEnabled = s.chosen.value_or(0) > 0;
    p.showLimit = s.limitFlag && p.count > 1;
    return p;
}

QString speedTestAmount(qint64 megabytes)
{
    // 1536 gives "≈ 1.5 GB", while 1023 stays "≈ 1023 MB".
    if (megabytes >= 1024)
        return QStringLiteral("≈ %1 GB").arg(QString::number(double(megabytes) / 1024.0, 'f', 1));
    return QStringLiteral("≈ %1 MB").arg(megabytes);
}

QString speedTestDetail(const Translations &t, const SpeedTestSetup &setup, const SpeedTestPlan &plan)
{
    const auto &texts = t.pages.proxies.speedTest;
    QString line = plan.effectiveLimit > 0 ? texts.through(setup.size, plan.tested) : texts.throughAll(setup.size, plan.tested);
    if (setup.direction == SpeedTestDirection::both)
        line += QStringLiteral(", ") + texts.bothWays();
    return line;
}

QColor speedTestAccent(bool heavy, bool dark, const QColor &primary)
{
    if (!heavy)
        return primary;
    return dark ? QColor(0xFFFFB74D) : QColor(0xFFEF6C00);
}

SpeedTestDialogState::SpeedTestDialogState(QObject *parent) : QObject(parent)
{
    // A language change re-emits changed so detail() is read again in the new language.
    connect(L10n::instance(), &L10n::changed, this, &SpeedTestDialogState::changed);
    update();
}

void SpeedTestDialogState::setContainer(QObject *container)
{
    // Anything that is not a ProviderContainer becomes null. The options are re-read only when the
    // container really changes.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    // The options are read once: later changes do not reach an open dialog.
    if (m_container) {
        m_setup.direction = m_container->read(ConfigOptions::speedTestDirection)->state();
        m_setup.size = m_container->read(ConfigOptions::uploadTestSize)->state();
        m_setup.limit = m_container->read(ConfigOptions::uploadTestLimit)->state();
    }
    emit inputsChanged();
    update();
}

void SpeedTestDialogState::setShownCount(int count)
{
    // Negative counts are clamped to 0.
    m_setup.shown = std::max(0, count);
    emit inputsChanged();
    update();
}

void SpeedTestDialogState::setChosenCount(int count)
{
    // Any negative count means no choice of proxies. 0 is kept as a real count.
    m_setup.chosen = count < 0 ? std::nullopt : std::optional<int>(count);
    emit inputsChanged();
    update();
}

void SpeedTestDialogState::setLimitFlag(bool on)
{
    m_setup.limitFlag = on;
    emit inputsChanged();
    update();
}

QString SpeedTestDialogState::direction() const
{
    return enumName(m_setup.direction);
}

QString SpeedTestDialogState::target() const
{
    return m_setup.target == SpeedTestTarget::chosen ? QStringLiteral("chosen") : QStringLiteral("shown");
}

QVariantList SpeedTestDialogState::sizeChoices() const
{
    return variants(m_plan.sizeChoices);
}

QVariantList SpeedTestDialogState::limitChoices() const
{
    return variants(m_plan.limitChoices);
}

QString SpeedTestDialogState::detail() const
{
    return speedTestDetail(L10n::instance()->translations(), m_setup, m_plan);
}

void SpeedTestDialogState::setDirection(const QString &name)
{
    // Unknown names are ignored without recomputing.
    if (const auto direction = enumFromName<SpeedTestDirection>(name)) {
        m_setup.direction = *direction;
        update();
    }
}

void SpeedTestDialogState::setSize(int megabytes)
{
    if (megabytes >= 1) {
        m_setup.size = megabytes;
        update();
    }
}

void SpeedTestDialogState::setTarget(const QString &name)
{
    // "chosen" is accepted only while the current plan enables it. Other names keep the target,
    // but the plan is recomputed and changed is emitted anyway.
    if (name == QLatin1String("chosen") && m_plan.chosenEnabled)
        m_setup.target = SpeedTestTarget::chosen;
    else if (name == QLatin1String("shown"))
        m_setup.target = SpeedTestTarget::shown;
    update();
}

void SpeedTestDialogState::setLimit(int limit)
{
    // Any value is stored; values of 0 or less make effectiveLimit 0, so every proxy is tested.
    m_setup.limit = limit;
    update();
}

void SpeedTestDialogState::clear()
{
    // The coroutine is started without being awaited here.
    launchDetached(clearFlow());
}

void SpeedTestDialogState::start()
{
    launchDetached(startFlow());
}

QCoro::Task<void> SpeedTestDialogState::clearFlow()
{
    // The clear happens at most once per dialog: after a confirmed clear, later calls do nothing.
    if (!m_container || m_clearing || m_cleared)
        co_return;
    QPointer<SpeedTestDialogState> self(this);
    m_clearing = true;
    emit changed();
    const auto overview = m_container->read(proxiesOverviewNotifierProvider);
    // The clear runs to its end even when the dialog closes meanwhile.
    const bool done = co_await overview->clearSpeedTests();
    // The dialog may be destroyed during the await. If so, no member is touched.
    if (!self)
        co_return;
    m_clearing = false;
    // A failed clear leaves cleared false, so the user can try again.
    m_cleared = done;
    emit changed();
}

QCoro::Task<void> SpeedTestDialogState::startFlow()
{
    if (!m_container || m_starting)
        co_return;
    QPointer<SpeedTestDialogState> self(this);
    // The container is guarded separately and re-checked before each write, because it can be
    // destroyed between awaits.
    QPointer<ProviderContainer> container = m_container;
    m_starting = true;
    emit changed();
    // The setup is copied, so choices made during the awaits do not change what is stored.
    const SpeedTestSetup chosen = m_setup;
    // One after another, so the caller's test reads the new values.
    co_await container->read(ConfigOptions::speedTestDirection)->update(chosen.direction);
    if (container)
        co_await container->read(ConfigOptions::uploadTestSize)->update(chosen.size);
    // The limit is written only when the dialog offers it.
    if (container && chosen.limitFlag)
        co_await container->read(ConfigOptions::uploadTestLimit)->update(chosen.limit);
    if (!self)
        co_return;
    m_starting = false;
    emit changed();
    // finished is emitted even if some writes were skipped because the container disappeared.
    emit finished(target());
}

void SpeedTestDialogState::update()
{
    // Recomputes the plan and emits changed on every call, even when nothing differs.
    m_plan = speedTestPlanOf(m_setup);
    emit changed();
}

QCoro::Task<void> chooseUploadTestSize(ProviderContainer &container)
{
    QPointer<ProviderContainer> guard(&container);
    const Translations &t = L10n::instance()->translations();
    const std::vector<int> values{1, 5, 10, 50};
    QMap<QString, QString> labels;
    for (int v : values)
        labels.insert(QString::number(v), t.pages.settings.general.megabytes(v));
    const auto dialogs = container.read(dialogNotifierProvider);
    const int current = container.read(ConfigOptions::uploadTestSize)->state();
    const QString title = t.pages.settings.general.uploadTestSize();
    // Matches SpeedTestSetup's default size of 1.
    const int reset = 1;
    const std::optional<int> picked = co_await dialogs->showSettingRadio<int>(title, values, current, reset, labels);
    // Writes only when a value came back and the container still exists.
    if (picked && guard)
        co_await guard->read(ConfigOptions::uploadTestSize)->update(*picked);
}

} // namespace wendrake
