#pragma once

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/admin_bg_dialog_result.h"
#include "core/dialog/deferred_text.h"
#include "core/dialog/setting_dialog_logic.h"
#include "core/model/failures.h"
#include "core/preferences/general_preferences.h"
#include "core/provider/provider.h"
#include "core/router/dialog_route.h"
#include "core/router/root_nav_key.h"
#include "core/dialog/speed_test_target.h"
#include "quorvelcore/proto/config.pb.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wendrake {

template <typename T> struct SettingInputOptions {
    // Refuses an entry with a message, shown under the field; the dialog stays open.
    TextValidator validator;
    std::function<std::optional<QString>(const T &)> valueFormatter;
    std::optional<std::vector<T>> possibleValues;
    std::function<void()> onReset;
    struct Action {
        QString label;
        std::function<void()> run;
    };
    std::optional<Action> optionalAction;
    bool digitsOnly = false;
};

template <typename T> struct SettingPickerOptions {
    // A leading picture (an image address) per option, or none.
    std::function<std::optional<QUrl>(const T &)> getSecondary;
    // A round flag per option by its two-letter code; none for an empty code.
    std::function<QString(const T &)> getFlag;
    bool showFlag = false;
};

// The keep-top dialog's answer; keep 0 means the user chooses the proxies by hand.
struct KeepTopAnswer {
    QStringList countries;
    int keep = 0;
    bool quick = true;
    bool operator==(const KeepTopAnswer &) const = default;
};

namespace dialogdetail {
QUrl view(const char *file);
QString answerAction(const std::optional<QVariant> &answer);
int answerIndex(const std::optional<QVariant> &answer);

// Whichever of the work and the waiting dialog ended first.
class Race : public QObject {
    Q_OBJECT
public:
    enum class First { none, work, dialog };
    First first = First::none;
    std::exception_ptr error;
    void finish(First who)
    {
        if (first != First::none)
            return;
        first = who;
        emit decided();
    }
signals:
    void decided();
};

template <typename T> struct RaceState {
    Race race;
    std::optional<T> value;
};

template <typename T>
QCoro::Task<void> runWork(std::function<QCoro::Task<T>()> work, std::shared_ptr<RaceState<T>> state)
{
    try {
        state->value.emplace(co_await work());
    } catch (...) {
        state->race.error = std::current_exception();
    }
    state->race.finish(Race::First::work);
}
} // namespace dialogdetail

// Every dialog of the program is shown through this service, on the root window, above whatever
// is open; each operation waits until its dialog has closed and answers with a typed value, or
// with the operation's default when the dialog was dismissed or no window exists yet. Dialogs
// stack: each call shows its own and resolves on its own.
class DialogNotifier : public Notifier {
    Q_OBJECT
public:
    explicit DialogNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // Shows `view` (a Popup taking a `route`) and answers with what it was closed with.
    QCoro::Task<std::optional<QVariant>> show(QUrl view, QVariantMap properties, DialogRoute::Validator validator);
    QCoro::Task<std::optional<QVariant>> show(QUrl view, QVariantMap properties);

    // A free text, trimmed; none when cancelled.
    QCoro::Task<std::optional<QString>> showSettingText(QString title, TextValidator validator, QString value);
    QCoro::Task<std::optional<QString>> showSettingText(QString title, TextValidator validator);

    // A value typed as text. Without a mapping only a text value can be answered.
    template <typename T>
    QCoro::Task<std::optional<T>> showSettingInput(QString title, T value,
                                                   std::function<std::optional<T>(const QString &)> mapping,
                                                   SettingInputOptions<T> options);
    template <typename T>
    QCoro::Task<std::optional<T>> showSettingInput(QString title, T value,
                                                   std::function<std::optional<T>(const QString &)> mapping)
    {
        SettingInputOptions<T> options;
        return showSettingInput<T>(std::move(title), std::move(value), std::move(mapping), std::move(options));
    }

    // One of the options; none when cancelled, and after the reset action ran.
    template <typename T>
    QCoro::Task<std::optional<T>> showSettingPicker(QString title, std::vector<T> options, T selected,
                                                    std::function<QString(const T &)> label,
                                                    std::function<void()> onReset, SettingPickerOptions<T> extra);
    template <typename T>
    QCoro::Task<std::optional<T>> showSettingPicker(QString title, std::vector<T> options, T selected,
                                                    std::function<QString(const T &)> label,
                                                    std::function<void()> onReset)
    {
        SettingPickerOptions<T> extra;
        return showSettingPicker<T>(std::move(title), std::move(options), std::move(selected), std::move(label),
                                    std::move(onReset), std::move(extra));
    }

    // One of the values, the default value after reset; none when cancelled. `labels` maps a
    // value's text form to its label.
    template <typename T>
    QCoro::Task<std::optional<T>> showSettingRadio(QString title, std::vector<T> values, T selected, T defaultValue,
                                                   QMap<QString, QString> labels);

    // The protocols ticked when Done was pressed, in selection order; none when cancelled.
    // `labels` maps a value's name to its label.
    QCoro::Task<std::optional<std::vector<config::Protocol>>>
    showSettingCheckbox(std::vector<config::Protocol> selected, QMap<QString, QString> labels, QString title);

    // A yes/no question: true only for the confirming button, labelled `positiveBtnTxt` (OK when
    // empty). `icon` names a symbol drawn above the title (Glyph.qml); none when empty. Overloads,
    // not default arguments: g++ 12 miscompiles a defaulted class argument inside co_await.
    QCoro::Task<bool> showConfirmation(QString title, QString message, QString icon, QString positiveBtnTxt);
    QCoro::Task<bool> showConfirmation(QString title, QString message, QString icon);
    QCoro::Task<bool> showConfirmation(QString title, QString message);

    // How to get a profile, with the help chat; ends when closed.
    QCoro::Task<void> showNoActiveProfile();

    // The notice before connecting with experimental options: true at once while none is in use
    // or the user asked not to see it again; otherwise true only for Connect. Its settings row
    // closes it with false and opens the settings page.
    QCoro::Task<bool> showExperimentalFeatureNotice();

    // The profile list's order, changed while it is open; ends when dismissed.
    QCoro::Task<void> showSortProfiles();

    // Hide or exit, asked by the window's close request; the dialog itself hides the window or
    // quits. Ends when closed.
    QCoro::Task<void> showWindowClosing();

    // What closing the window does; none when dismissed. The caller stores it.
    QCoro::Task<std::optional<ActionsAtClosing>> showActionAtClosing(ActionsAtClosing current);

    // The terms of a free profile (Markdown): true only on Continue.
    QCoro::Task<bool> showFreeProfileConsent(QString consent, QString title);

    // Whether to search on without a time limit for a way through for `subject`: true only for
    // Deep search.
    QCoro::Task<bool> showDeepSearch(QString subject);

    // The failure's type and detail, with a copy button; ends when closed.
    QCoro::Task<void> showCustomAlertFromErr(PresentationPair error);

    // The consent to an outside hop's terms: true only on Agree.
    QCoro::Task<bool> showWarpLicense();
    QCoro::Task<bool> showPsiphonLicense();

    // How this device and other devices use the plain proxy, starting on this device with the
    // do-not-show-again box; ends when closed.
    QCoro::Task<void> showLocalProxy();
    // The same dialog without the box, starting on other devices (LAN sharing).
    QCoro::Task<void> showLanSharingQr();
    // A link a phone sent, shown as plain text with its sender: true only for Import.
    QCoro::Task<bool> showPhoneEntry(QString link, QString from);

    // A newer release (a RemoteVersionEntity of the update feature) beside the running version,
    // with the update's own actions; Ignore only when offered. Ends when closed.
    QCoro::Task<void> showNewVersion(bool canIgnore, QString currentVersion, QVariant release);
    // Why a subscription download failed: `failure` holds {problem (index), statusCode (-1 for
    // none), detail}; the profile feature's dialog shows it under the caption. Ends when closed.
    QCoro::Task<void> showDownloadFailure(QVariantMap failure, QString caption);

    // (cancel, false) when dismissed.
    QCoro::Task<ProxyAdminBgAnswer> showProxyAdminBgService(std::vector<qcore::AdminNeededProxy> proxies);
    // Asks nothing: the elevated service is always the answer.
    QCoro::Task<VpnAdminBgDialogResult> showVpnAdminBgService();

    // Shows the waiting dialog while `work` runs: true when the work ended first (the dialog is
    // then removed), false when the user pressed Back first (the work goes on by itself). An error
    // of the work removes the dialog and is raised here. Without a window: awaits the work, true.
    QCoro::Task<bool> runWhileVpnAdminWaiting(std::function<QCoro::Task<void>()> work);
    // The same race, answering with the work's value, or none when Back came first.
    template <typename T>
    QCoro::Task<std::optional<T>> runWhileVpnAdminWaitingFor(std::function<QCoro::Task<T>()> work);

    // Shares a profile: its subscription link (none for a local profile) as a QR code and a copy
    // tile, and its full configuration, obtained by `loader`, to copy or save. Ends when closed.
    QCoro::Task<void> showShareProfile(QString name, std::optional<QString> link, DeferredText::Load loader);
    // Shares one proxy: its configuration, also as a QR code when it is small enough.
    QCoro::Task<void> showShareProxy(QString name, std::optional<QString> title, std::optional<QString> configHint,
                                     DeferredText::Load loader);

    // The ids of the inactive profiles ({id, name, reason} each) the user chose to delete, in the
    // rows' order; none when cancelled or without a window.
    QCoro::Task<std::optional<QStringList>> showRemoveInactiveProfiles(QVariantList rows);

    // The tags the user keeps running for a profile, chosen in the dialog of a keep-tags model that
    // the caller owns (features/proxy/keep_top); none when dismissed or without a window.
    QCoro::Task<std::optional<QStringList>> showKeepTags(QObject *model);

    // How many of a big subscription's proxies keep running: `countries` are the profile's
    // (code, proxies) pairs; none when dismissed or without a window.
    QCoro::Task<std::optional<KeepTopAnswer>> showKeepTop(std::vector<std::pair<QString, int>> countries, int count,
                                                          QStringList chosen, int keep, bool quick);

    // The speed-test dialog for the proxies page's test of `count` proxies, offering how many of
    // the fastest: true when it closed with a target.
    QCoro::Task<bool> showSpeedTest(int count);
    // The speed-test dialog choosing between the `chosen` and the `shown` proxies; none when
    // cancelled or without a window.
    QCoro::Task<std::optional<SpeedTestTarget>> showPickerSpeedTest(int chosen, int shown);

    // Why an outbound is not secure; ends when closed.
    QCoro::Task<void> showInsecureProxyNote(qcore::OutboundInfo outbound);
    // What the core knows of one outbound, followed live while open; ends when closed.
    QCoro::Task<void> showProxyInfo(qcore::OutboundInfo outbound);

private:
    QCoro::Task<std::optional<QString>> showSpeedTestDialog(int shown, int chosen, bool limit);
    QCoro::Task<bool> showChainLicense(QString service);
    QCoro::Task<void> showShare(QVariantMap properties, DeferredText::Load loader);
    QCoro::Task<void> showProxyDialog(bool offerDontShowAgain, bool otherDevices);

    QPointer<ProviderContainer> m_container;
};

extern const Provider<std::shared_ptr<DialogNotifier>> dialogNotifierProvider;

// ---- templates

template <typename T>
QCoro::Task<std::optional<T>> DialogNotifier::showSettingInput(QString title, T value,
                                                               std::function<std::optional<T>(const QString &)> mapping,
                                                               SettingInputOptions<T> options)
{
    const std::optional<QString> formatted = options.valueFormatter ? options.valueFormatter(value) : std::nullopt;
    QStringList possible;
    if (options.possibleValues) {
        for (const T &v : *options.possibleValues)
            possible << textForm(v);
    }
    QVariantMap properties{
        {QStringLiteral("title"), title},
        {QStringLiteral("initialText"), formatted.value_or(textForm(value))},
        {QStringLiteral("digitsOnly"), options.digitsOnly},
        {QStringLiteral("completion"), options.possibleValues.has_value()},
        {QStringLiteral("possibleValues"), possible},
        {QStringLiteral("optionalActionLabel"), options.optionalAction ? options.optionalAction->label : QString()},
        {QStringLiteral("hasReset"), static_cast<bool>(options.onReset)},
    };
    const QUrl view = dialogdetail::view("SettingInputDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties, options.validator);
    const QString action = dialogdetail::answerAction(answer);
    const QString text = answer ? answer->toMap().value(QStringLiteral("text")).toString() : QString();
    if (action == QLatin1String("optional")) {
        if (options.optionalAction && options.optionalAction->run)
            options.optionalAction->run();
        if constexpr (std::is_same_v<T, QString>)
            co_return text;
        else
            co_return std::nullopt;
    }
    if (action == QLatin1String("reset")) {
        if (options.onReset)
            options.onReset();
        co_return std::nullopt;
    }
    if (action != QLatin1String("ok"))
        co_return std::nullopt;
    if (mapping)
        co_return mapping(text);
    if constexpr (std::is_same_v<T, QString>)
        co_return text;
    else
        co_return std::nullopt;
}

template <typename T>
QCoro::Task<std::optional<T>> DialogNotifier::showSettingPicker(QString title, std::vector<T> options, T selected,
                                                                std::function<QString(const T &)> label,
                                                                std::function<void()> onReset,
                                                                SettingPickerOptions<T> extra)
{
    QStringList labels, pictures, flags;
    int selectedIndex = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const QString text = label ? label(options[i]) : textForm(options[i]);
        const std::optional<QUrl> picture = extra.getSecondary ? extra.getSecondary(options[i]) : std::nullopt;
        labels << text;
        pictures << (picture ? picture->toString() : QString());
        QString flag;
        if (!picture && extra.getFlag)
            flag = extra.getFlag(options[i]);
        else if (!picture && extra.showFlag)
            flag = countryCodeOfTitle(text).value_or(QString());
        flags << flag;
        if (selectedIndex < 0 && options[i] == selected)
            selectedIndex = static_cast<int>(i);
    }
    QVariantMap properties{
        {QStringLiteral("title"), title},
        {QStringLiteral("labels"), labels},
        {QStringLiteral("pictures"), pictures},
        {QStringLiteral("flags"), flags},
        {QStringLiteral("selectedIndex"), selectedIndex},
    };
    const QUrl view = dialogdetail::view("SettingPickerDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    const QString action = dialogdetail::answerAction(answer);
    if (action == QLatin1String("reset")) {
        if (onReset)
            onReset();
        co_return std::nullopt;
    }
    const int index = dialogdetail::answerIndex(answer);
    if (action != QLatin1String("choose") || index < 0 || index >= static_cast<int>(options.size()))
        co_return std::nullopt;
    co_return options[static_cast<std::size_t>(index)];
}

template <typename T>
QCoro::Task<std::optional<T>> DialogNotifier::showSettingRadio(QString title, std::vector<T> values, T selected,
                                                               T defaultValue, QMap<QString, QString> labels)
{
    QStringList texts;
    int selectedIndex = -1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QString form = textForm(values[i]);
        texts << labels.value(form, form);
        if (selectedIndex < 0 && values[i] == selected)
            selectedIndex = static_cast<int>(i);
    }
    QVariantMap properties{
        {QStringLiteral("title"), title},
        {QStringLiteral("labels"), texts},
        {QStringLiteral("selectedIndex"), selectedIndex},
    };
    const QUrl view = dialogdetail::view("SettingRadioDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    const QString action = dialogdetail::answerAction(answer);
    if (action == QLatin1String("reset"))
        co_return defaultValue;
    const int index = dialogdetail::answerIndex(answer);
    if (action != QLatin1String("choose") || index < 0 || index >= static_cast<int>(values.size()))
        co_return std::nullopt;
    co_return values[static_cast<std::size_t>(index)];
}

template <typename T>
QCoro::Task<std::optional<T>> DialogNotifier::runWhileVpnAdminWaitingFor(std::function<QCoro::Task<T>()> work)
{
    const QUrl view = dialogdetail::view("VpnAdminBgServiceDialog.qml");
    const QVariantMap properties;
    QPointer<DialogRoute> route = rootNavKey().push(view, properties);
    if (!route)
        co_return co_await work();

    auto state = std::make_shared<dialogdetail::RaceState<T>>();
    QObject::connect(route.data(), &DialogRoute::popped, &state->race,
                     [race = &state->race] { race->finish(dialogdetail::Race::First::dialog); });
    QObject::connect(route.data(), &DialogRoute::completed, route.data(), &QObject::deleteLater);
    // The work keeps its own frame: it runs on when the user leaves first.
    launchDetached(dialogdetail::runWork<T>(std::move(work), state));
    if (state->race.first == dialogdetail::Race::First::none)
        co_await qCoro(&state->race, &dialogdetail::Race::decided);

    if (state->race.first == dialogdetail::Race::First::dialog)
        co_return std::nullopt;
    // Only this dialog is removed, whatever was opened above it meanwhile.
    rootNavKey().remove(route);
    if (state->race.error)
        std::rethrow_exception(state->race.error);
    co_return std::move(state->value);
}

} // namespace wendrake
