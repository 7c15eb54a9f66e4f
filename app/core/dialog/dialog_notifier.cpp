/*
 * Shows the program's modal dialogs on the root navigator and turns each view's answer into a
 * typed result. Each call pushes a QML view with a property map, and optionally a text validator,
 * and awaits the route. The answer comes back as an optional QVariant, read as a bool, a string, a
 * string list or a map with an action and an index. Views that need more state receive the
 * provider container. Objects they call into live in the coroutine frame while the dialog is open,
 * and many calls return at once without a container or window.
 */
#include "core/dialog/dialog_notifier.h"

#include "core/dialog/alert_dialog_logic.h"
#include "core/dialog/consent_text.h"
#include "core/dialog/notice_dialogs.h"
#include "core/localization/l10n.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/router/named_navigation.h"
#include "features/route_rules/notifier/dialog_checkbox_notifier.h"
#include "quorvelcore/proto_enums.h"

#include <algorithm>

namespace wendrake {

const Provider<std::shared_ptr<DialogNotifier>>
    dialogNotifierProvider(QStringLiteral("dialogNotifierProvider"), Lifetime::keepAlive,
                           [](Ref &ref) { return makeNotifier<DialogNotifier>(&ref.container()); });

namespace dialogdetail {

QUrl view(const char *file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/core/dialog/") + QLatin1String(file));
}

QString answerAction(const std::optional<QVariant> &answer)
{
    // No answer, a non-map answer or a map without action gives an empty action, which matches
    // none of the actions the callers test; an answer {action: "done"} gives done.
    return answer ? answer->toMap().value(QStringLiteral("action")).toString() : QString();
}

int answerIndex(const std::optional<QVariant> &answer)
{
    // A missing or non-numeric index fails toInt. So no answer, a map without index and a bad
    // value all give -1, which the caller rejects.
    bool ok = false;
    const int index = answer ? answer->toMap().value(QStringLiteral("index")).toInt(&ok) : -1;
    return ok ? index : -1;
}

} // namespace dialogdetail

namespace {

struct Unit {};

// Wraps a task that yields nothing in one that yields a Unit, so runWhileVpnAdminWaitingFor can be
// used for work without a result.
QCoro::Task<Unit> asUnit(std::function<QCoro::Task<void>()> work)
{
    co_await work();
    co_return Unit{};
}

} // namespace

DialogNotifier::DialogNotifier(ProviderContainer *container, QObject *parent) : Notifier(parent), m_container(container)
{
}

QCoro::Task<std::optional<QVariant>> DialogNotifier::show(QUrl view, QVariantMap properties,
                                                          DialogRoute::Validator validator)
{
    // Before the first frame there is nothing to show a dialog on.
    DialogRoute *route = rootNavKey().push(view, std::move(properties), std::move(validator));
    return awaitRoute(route);
}

QCoro::Task<std::optional<QVariant>> DialogNotifier::show(QUrl view, QVariantMap properties)
{
    DialogRoute::Validator none;
    return show(std::move(view), std::move(properties), std::move(none));
}

QCoro::Task<std::optional<QString>> DialogNotifier::showSettingText(QString title, TextValidator validator,
                                                                    QString value)
{
    const QVariantMap properties{{QStringLiteral("label"), title}, {QStringLiteral("value"), value}};
    // The translations are fetched at each check rather than once, so the error messages come from
    // whatever language is current when the text is checked.
    DialogRoute::Validator check = [validator = std::move(validator)](const QString &text) {
        return settingTextError(text, validator, L10n::instance()->translations());
    };
    const QUrl view = dialogdetail::view("SettingTextDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties, check);
    // A dismissed dialog gives none rather than an empty text.
    if (!answer)
        co_return std::nullopt;
    // The check saw the text as typed; the caller gets it trimmed.
    co_return answer->toString().trimmed();
}

QCoro::Task<std::optional<QString>> DialogNotifier::showSettingText(QString title, TextValidator validator)
{
    return showSettingText(std::move(title), std::move(validator), QString());
}

QCoro::Task<std::optional<std::vector<config::Protocol>>>
DialogNotifier::showSettingCheckbox(std::vector<config::Protocol> selected, QMap<QString, QString> labels,
                                    QString title)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return std::nullopt;
    // The working selection lives while the dialog is open; the next opening starts afresh.
    const auto &provider = dialogCheckboxNotifierProvider(selected);
    // Invalidating an existing instance makes the read below build it afresh from selected. The
    // empty listener is held in keep until this coroutine ends.
    if (m_container->exists(provider))
        m_container->invalidate(provider);
    Subscription keep = m_container->listen(provider, [](const auto &, const auto &) {});
    std::shared_ptr<DialogCheckboxNotifier> selection = m_container->read(provider);

    QStringList names, texts;
    // One row for each protocol value in enum order. A protocol with no entry in labels shows its
    // enum name as its label.
    for (int i = 0; i < config::Protocol_ARRAYSIZE; ++i) {
        const QString name = protoEnumName(static_cast<config::Protocol>(i));
        names << name;
        texts << labels.value(name, name);
    }
    const QVariantMap properties{
        {QStringLiteral("title"), title},
        {QStringLiteral("names"), names},
        {QStringLiteral("labels"), texts},
        {QStringLiteral("selection"), QVariant::fromValue(static_cast<QObject *>(selection.get()))},
    };
    const QUrl view = dialogdetail::view("SettingCheckboxDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    // Only the done action returns the selection, read from the notifier after the dialog closed;
    // any other close gives none.
    if (dialogdetail::answerAction(answer) != QLatin1String("done"))
        co_return std::nullopt;
    co_return selection->state();
}

QCoro::Task<bool> DialogNotifier::showConfirmation(QString title, QString message, QString icon,
                                                   QString positiveBtnTxt)
{
    const QVariantMap properties{
        {QStringLiteral("title"), title},
        {QStringLiteral("message"), message},
        {QStringLiteral("iconName"), icon},
        {QStringLiteral("positiveText"), positiveBtnTxt},
    };
    const QUrl view = dialogdetail::view("ConfirmationDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    // Only an answer that converts to true confirms; a dismissed dialog counts as no.
    co_return answer && answer->toBool();
}

QCoro::Task<bool> DialogNotifier::showConfirmation(QString title, QString message, QString icon)
{
    return showConfirmation(std::move(title), std::move(message), std::move(icon), QString());
}

QCoro::Task<bool> DialogNotifier::showConfirmation(QString title, QString message)
{
    return showConfirmation(std::move(title), std::move(message), QString(), QString());
}

QCoro::Task<void> DialogNotifier::showNoActiveProfile()
{
    const QVariantMap properties;
    const QUrl view = dialogdetail::view("NoActiveProfileDialog.qml");
    co_await show(view, properties);
}

QCoro::Task<bool> DialogNotifier::showExperimentalFeatureNotice()
{
    // Kept in a local QPointer that is checked again after the dialog closes. There is no dialog,
    // and the answer is true, when there is no container or no experimental feature is in use.
    const QPointer<ProviderContainer> container = m_container;
    if (!container || !container->read(experimentalFeaturesInUseProvider))
        co_return true;
    // Watched while the dialog is open, so its check row follows the stored value.
    Subscription keep = container->listen(disableExperimentalFeatureNoticeProvider, [](const auto &, const auto &) {});
    const std::shared_ptr<PreferencesNotifier<bool>> dontShow = container->read(disableExperimentalFeatureNoticeProvider);
    // A stored choice not to show the notice lets the caller go on with true.
    if (dontShow->state())
        co_return true;
    const QVariantMap properties{
        {QStringLiteral("preference"), QVariant::fromValue(static_cast<QObject *>(dontShow.get()))},
    };
    const QUrl view = dialogdetail::view("ExperimentalFeatureNoticeDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    const QString action = dialogdetail::answerAction(answer);
    // The settings action opens the settings page and still returns false. Only connect returns
    // true, so a dismissed dialog also gives false.
    if (action == QLatin1String("settings") && container) {
        const NamedNavigation navigate = container->read(namedNavigationProvider);
        if (navigate)
            navigate(QStringLiteral("settings"));
    }
    co_return action == QLatin1String("connect");
}

QCoro::Task<void> DialogNotifier::showSortProfiles()
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/widget/SortProfilesDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<void> DialogNotifier::showWindowClosing()
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/window/widget/WindowClosingDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<std::optional<ActionsAtClosing>> DialogNotifier::showActionAtClosing(ActionsAtClosing current)
{
    constexpr ActionsAtClosing actions[] = {ActionsAtClosing::ask, ActionsAtClosing::hide, ActionsAtClosing::exit};
    const Translations &t = L10n::instance()->translations();
    QStringList labels;
    int selectedIndex = 0;
    // The current action is preselected: current hide gives selectedIndex 1. A value not in the
    // list leaves the first, ask, selected.
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        labels << present(actions[i], t);
        if (actions[i] == current)
            selectedIndex = static_cast<int>(i);
    }
    const QVariantMap properties{
        {QStringLiteral("labels"), labels},
        {QStringLiteral("selectedIndex"), selectedIndex},
    };
    const QUrl view = dialogdetail::view("ActionsAtClosingDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    const int index = dialogdetail::answerIndex(answer);
    // Only a choose action with an index from 0 to 2 picks an action; anything else, a dismissed
    // dialog included, gives none.
    if (dialogdetail::answerAction(answer) != QLatin1String("choose") || index < 0 || index >= int(std::size(actions)))
        co_return std::nullopt;
    co_return actions[index];
}

QCoro::Task<bool> DialogNotifier::showFreeProfileConsent(QString consent, QString title)
{
    const QVariantMap properties{
        {QStringLiteral("title"), title},
        {QStringLiteral("consent"), consentMarkdown(consent)},
    };
    const QUrl view = dialogdetail::view("FreeProfileConsentDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    co_return answer && answer->toBool();
}

QCoro::Task<bool> DialogNotifier::showDeepSearch(QString subject)
{
    const QVariantMap properties{{QStringLiteral("subject"), subject}};
    const QUrl view = dialogdetail::view("DeepSearchDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    co_return answer && answer->toBool();
}

QCoro::Task<void> DialogNotifier::showCustomAlertFromErr(PresentationPair error)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    const CustomAlert alert = CustomAlert::fromErr(error);
    const Translations &t = L10n::instance()->translations();
    // Lives in this coroutine frame until the awaited show returns, so the pointer handed to the
    // view stays valid while the alert is open.
    DialogClipboard clipboard(m_container->read(inAppNotificationControllerProvider),
                              t.common.msg.export_.clipboard.success());
    const QVariantMap properties{
        {QStringLiteral("title"), alert.title.value_or(QString())},
        {QStringLiteral("message"), alert.message},
        {QStringLiteral("rightToLeft"), startsRightToLeft(alert.message)},
        {QStringLiteral("copyText"), alert.clipboardText()},
        {QStringLiteral("clipboard"), QVariant::fromValue(static_cast<QObject *>(&clipboard))},
    };
    const QUrl view = dialogdetail::view("CustomAlertDialog.qml");
    co_await show(view, properties);
}

QCoro::Task<bool> DialogNotifier::showChainLicense(QString service)
{
    // One view serves both chain services and is told only the service name; a true answer counts
    // as consent, and no answer as refusal.
    const QVariantMap properties{{QStringLiteral("service"), service}};
    const QUrl view = dialogdetail::view("ChainLicenseDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    co_return answer && answer->toBool();
}

QCoro::Task<bool> DialogNotifier::showWarpLicense()
{
    return showChainLicense(QStringLiteral("warp"));
}

QCoro::Task<bool> DialogNotifier::showPsiphonLicense()
{
    return showChainLicense(QStringLiteral("psiphon"));
}

QCoro::Task<void> DialogNotifier::showProxyDialog(bool offerDontShowAgain, bool otherDevices)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    // The views read and write the proxy options through the container they are given.
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
        {QStringLiteral("offerDontShowAgain"), offerDontShowAgain},
        {QStringLiteral("startOnOtherDevices"), otherDevices},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/common/qr_code_dialog/ProxyDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<void> DialogNotifier::showLocalProxy()
{
    // Both callers use the same ProxyDialog view and differ only in the two flags they pass.
    return showProxyDialog(true, false);
}

QCoro::Task<void> DialogNotifier::showLanSharingQr()
{
    return showProxyDialog(false, true);
}

QCoro::Task<bool> DialogNotifier::showPhoneEntry(QString link, QString from)
{
    const QVariantMap properties{{QStringLiteral("link"), link}, {QStringLiteral("from"), from}};
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/add/phone_import/PhoneEntryDialog.qml"));
    const std::optional<QVariant> answer = co_await show(view, properties);
    co_return answer && answer->toBool();
}

QCoro::Task<void> DialogNotifier::showShare(QVariantMap properties, DeferredText::Load loader)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    // The view's model runs the loader once and shows its toasts through the container.
    auto source = std::make_unique<DeferredText>(std::move(loader));
    // The container and the loader are added to the caller's map, replacing any keys of those
    // names.
    properties.insert(QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data())));
    properties.insert(QStringLiteral("loader"), QVariant::fromValue(static_cast<QObject *>(source.get())));
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/common/qr_code_dialog/ShareProfileDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<void> DialogNotifier::showShareProfile(QString name, std::optional<QString> link,
                                                   DeferredText::Load loader)
{
    // A profile shares its link with the configuration QR hidden, while a proxy shows that QR;
    // both fetch the full text through the loader.
    const QVariantMap properties{
        {QStringLiteral("name"), name},
        {QStringLiteral("shareLink"), link.value_or(QString())},
        {QStringLiteral("showConfigQr"), false},
    };
    co_await showShare(properties, std::move(loader));
}

QCoro::Task<void> DialogNotifier::showShareProxy(QString name, std::optional<QString> title,
                                                 std::optional<QString> configHint, DeferredText::Load loader)
{
    QVariantMap properties{
        {QStringLiteral("name"), name},
        {QStringLiteral("showConfigQr"), true},
    };
    // Optional texts are left out of the map entirely when not given.
    if (title)
        properties.insert(QStringLiteral("shareTitle"), *title);
    if (configHint)
        properties.insert(QStringLiteral("configHint"), *configHint);
    co_await showShare(properties, std::move(loader));
}

QCoro::Task<std::optional<QStringList>> DialogNotifier::showRemoveInactiveProfiles(QVariantList rows)
{
    // Needs only a window, not the container, since the rows carry everything the view shows.
    if (!rootNavKey().hasCurrentContext())
        co_return std::nullopt;
    const QVariantMap properties{{QStringLiteral("rows"), rows}};
    const QUrl view(
        QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/overview/RemoveInactiveProfilesDialog.qml"));
    const std::optional<QVariant> answer = co_await show(view, properties);
    if (!answer)
        co_return std::nullopt;
    // A dismissed dialog gives none, so it stays distinct from an answer of an empty list.
    co_return answer->toStringList();
}

QCoro::Task<void> DialogNotifier::showNewVersion(bool canIgnore, QString currentVersion, QVariant release)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    // The view follows the updater through the container it is given.
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
        {QStringLiteral("canIgnore"), canIgnore},
        {QStringLiteral("currentVersion"), currentVersion},
        {QStringLiteral("release"), release},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/app_update/widget/NewVersionDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<void> DialogNotifier::showDownloadFailure(QVariantMap failure, QString caption)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    // The failure's fields become the view's properties, with container and caption set on top, so
    // failure keys of those names are replaced.
    QVariantMap properties = failure;
    properties.insert(QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data())));
    properties.insert(QStringLiteral("caption"), caption);
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/widget/DownloadFailureDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<std::optional<QStringList>> DialogNotifier::showKeepTags(QObject *model)
{
    // A null model returns none before any dialog is shown.
    if (!m_container || !model || !rootNavKey().hasCurrentContext())
        co_return std::nullopt;
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
        {QStringLiteral("model"), QVariant::fromValue(model)},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/keep_top/KeepTagsDialog.qml"));
    const std::optional<QVariant> answer = co_await show(view, properties);
    if (!answer)
        co_return std::nullopt;
    co_return answer->toStringList();
}

QCoro::Task<std::optional<KeepTopAnswer>> DialogNotifier::showKeepTop(std::vector<std::pair<QString, int>> countries,
                                                                      int count, QStringList chosen, int keep,
                                                                      bool quick)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return std::nullopt;
    // Each country code and its proxy count become one row map for the view.
    QVariantList rows;
    for (const auto &[code, proxies] : countries)
        rows << QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("count"), proxies}};
    const QVariantMap properties{
        {QStringLiteral("countries"), rows}, {QStringLiteral("count"), count}, {QStringLiteral("chosen"), chosen},
        {QStringLiteral("keep"), keep},      {QStringLiteral("quick"), quick},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/keep_top/KeepTopDialog.qml"));
    const std::optional<QVariant> answer = co_await show(view, properties);
    if (!answer)
        co_return std::nullopt;
    const QVariantMap map = answer->toMap();
    // An answer map without keep gives none. Otherwise the chosen countries, the keep count and
    // the quick flag are read from it, each defaulting when absent.
    if (!map.contains(QStringLiteral("keep")))
        co_return std::nullopt;
    co_return KeepTopAnswer{map.value(QStringLiteral("countries")).toStringList(),
                            map.value(QStringLiteral("keep")).toInt(), map.value(QStringLiteral("quick")).toBool()};
}

QCoro::Task<std::optional<QString>> DialogNotifier::showSpeedTestDialog(int shown, int chosen, bool limit)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return std::nullopt;
    // The view reads and stores the test's options through the container.
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
        {QStringLiteral("shownCount"), shown},
        {QStringLiteral("chosenCount"), chosen},
        {QStringLiteral("limitFlag"), limit},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/widget/SpeedTestDialog.qml"));
    const std::optional<QVariant> answer = co_await show(view, properties);
    if (!answer)
        co_return std::nullopt;
    // The answer string names what to test; showSpeedTest and showPickerSpeedTest each read it
    // their own way.
    co_return answer->toString();
}

QCoro::Task<bool> DialogNotifier::showSpeedTest(int count)
{
    // With no chosen set and the limit flag, any answer at all counts as starting the test.
    const int noChoice = -1;
    const std::optional<QString> target = co_await showSpeedTestDialog(count, noChoice, true);
    co_return target.has_value();
}

QCoro::Task<std::optional<SpeedTestTarget>> DialogNotifier::showPickerSpeedTest(int chosen, int shown)
{
    // A negative chosen count is offered as 0, so -1 becomes 0. Only the answers chosen and shown
    // map to a target, and any other gives none.
    const int offered = std::max(0, chosen);
    const std::optional<QString> target = co_await showSpeedTestDialog(shown, offered, false);
    if (!target)
        co_return std::nullopt;
    if (*target == QLatin1String("chosen"))
        co_return SpeedTestTarget::chosen;
    if (*target == QLatin1String("shown"))
        co_return SpeedTestTarget::shown;
    co_return std::nullopt;
}

QCoro::Task<void> DialogNotifier::showInsecureProxyNote(qcore::OutboundInfo outbound)
{
    if (!rootNavKey().hasCurrentContext())
        co_return;
    const QVariantMap properties{{QStringLiteral("reason"), QString::fromStdString(outbound.insecurereason())}};
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/widget/InsecureProxyNoteDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<void> DialogNotifier::showProxyInfo(qcore::OutboundInfo outbound)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    // The view's model follows the outbound through the container; it starts from this copy.
    const std::string bytes = outbound.SerializeAsString();
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
        {QStringLiteral("openedWith"), QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64())},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/widget/ProxyInfoDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<ProxyAdminBgAnswer> DialogNotifier::showProxyAdminBgService(std::vector<qcore::AdminNeededProxy> proxies)
{
    QVariantList rows;
    // A proxy without a summary is titled by its tag.
    for (const auto &proxy : proxies) {
        const QString summary = QString::fromStdString(proxy.summary());
        rows << QVariantMap{
            {QStringLiteral("title"), summary.isEmpty() ? QString::fromStdString(proxy.tag()) : summary},
            {QStringLiteral("detail"), QString::fromStdString(proxy.detail())},
        };
    }
    const QVariantMap properties{{QStringLiteral("proxies"), rows}};
    const QUrl view = dialogdetail::view("ProxyAdminBgServiceDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties);
    const QString action = dialogdetail::answerAction(answer);
    ProxyAdminBgAnswer result;
    // runAsAdmin and continueWithout are mapped to their results. An explicit cancel keeps the
    // default cancel result but still reads the flag. A dismissed dialog or an unknown action
    // returns cancel with neverAskAgain false. The flag is read only when an answer exists, since
    // no answer gives an empty action.
    if (action == QLatin1String("runAsAdmin"))
        result.result = ProxyAdminBgDialogResult::runAsAdmin;
    else if (action == QLatin1String("continueWithout"))
        result.result = ProxyAdminBgDialogResult::continueWithout;
    else if (action != QLatin1String("cancel"))
        co_return result;
    result.neverAskAgain = answer->toMap().value(QStringLiteral("neverAskAgain")).toBool();
    co_return result;
}

QCoro::Task<VpnAdminBgDialogResult> DialogNotifier::showVpnAdminBgService()
{
    co_return VpnAdminBgDialogResult::connectWithAdmin;
}

QCoro::Task<bool> DialogNotifier::runWhileVpnAdminWaiting(std::function<QCoro::Task<void>()> work)
{
    // The result is true only when the wrapper yields a Unit.
    std::function<QCoro::Task<Unit>()> unit = [work = std::move(work)] { return asUnit(work); };
    const std::optional<Unit> done = co_await runWhileVpnAdminWaitingFor<Unit>(std::move(unit));
    co_return done.has_value();
}

} // namespace wendrake
