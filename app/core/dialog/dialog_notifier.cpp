#include "core/dialog/dialog_notifier.h"

#include "core/dialog/alert_dialog_logic.h"
#include "core/localization/l10n.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/route_rules/notifier/dialog_checkbox_notifier.h"
#include "quorvelcore/proto_enums.h"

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
    return answer ? answer->toMap().value(QStringLiteral("action")).toString() : QString();
}

int answerIndex(const std::optional<QVariant> &answer)
{
    bool ok = false;
    const int index = answer ? answer->toMap().value(QStringLiteral("index")).toInt(&ok) : -1;
    return ok ? index : -1;
}

} // namespace dialogdetail

namespace {

struct Unit {};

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
    DialogRoute::Validator check = [validator = std::move(validator)](const QString &text) {
        return settingTextError(text, validator, L10n::instance()->translations());
    };
    const QUrl view = dialogdetail::view("SettingTextDialog.qml");
    const std::optional<QVariant> answer = co_await show(view, properties, check);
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
    if (m_container->exists(provider))
        m_container->invalidate(provider);
    Subscription keep = m_container->listen(provider, [](const auto &, const auto &) {});
    std::shared_ptr<DialogCheckboxNotifier> selection = m_container->read(provider);

    QStringList names, texts;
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
    if (dialogdetail::answerAction(answer) != QLatin1String("done"))
        co_return std::nullopt;
    co_return selection->state();
}

QCoro::Task<void> DialogNotifier::showCustomAlertFromErr(PresentationPair error)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    const CustomAlert alert = CustomAlert::fromErr(error);
    const Translations &t = L10n::instance()->translations();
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

QCoro::Task<void> DialogNotifier::showLocalProxy()
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return;
    // The view reads and writes the proxy options through the container it is given.
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
        {QStringLiteral("offerDontShowAgain"), true},
    };
    const QUrl view(QStringLiteral("qrc:/qt/qml/Wendrake/features/common/qr_code_dialog/LocalProxyDialog.qml"));
    co_await show(view, properties);
}

QCoro::Task<std::optional<QStringList>> DialogNotifier::showKeepTags(QVariantMap profile, QVariantList proxies)
{
    if (!m_container || !rootNavKey().hasCurrentContext())
        co_return std::nullopt;
    const QVariantMap properties{
        {QStringLiteral("container"), QVariant::fromValue(static_cast<QObject *>(m_container.data()))},
        {QStringLiteral("profile"), profile},
        {QStringLiteral("proxies"), proxies},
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
    if (!map.contains(QStringLiteral("keep")))
        co_return std::nullopt;
    co_return KeepTopAnswer{map.value(QStringLiteral("countries")).toStringList(),
                            map.value(QStringLiteral("keep")).toInt(), map.value(QStringLiteral("quick")).toBool()};
}

QCoro::Task<ProxyAdminBgAnswer> DialogNotifier::showProxyAdminBgService(std::vector<qcore::AdminNeededProxy> proxies)
{
    QVariantList rows;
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
    std::function<QCoro::Task<Unit>()> unit = [work = std::move(work)] { return asUnit(work); };
    const std::optional<Unit> done = co_await runWhileVpnAdminWaitingFor<Unit>(std::move(unit));
    co_return done.has_value();
}

} // namespace wendrake
