/*
 * Backs the download-failure dialog. QML sets the problem, status code, detail and caption, and
 * every shown property is recomputed on each read from m_failure through the
 * download_failure_logic functions, with the current translations and colour scheme. A single
 * changed signal covers all properties and also fires on language and theme changes. copyDetails
 * puts copyText on the clipboard and shows a success toast when a container is set.
 */
#include "download_failure_model.h"

#include "core/localization/l10n.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/theme/theme_controller.h"

#include <QClipboard>
#include <QGuiApplication>

namespace wendrake {

namespace {
const Translations &texts()
{
    return L10n::instance()->translations();
}
const AppColorScheme &scheme()
{
    return ThemeController::instance()->theme().colorScheme;
}
} // namespace

DownloadFailureModel::DownloadFailureModel(QObject *parent) : QObject(parent)
{
    // Forwarding language and theme changes into changed is what refreshes the computed
    // properties, since none of them is cached.
    QObject::connect(L10n::instance(), &L10n::changed, this, &DownloadFailureModel::changed);
    QObject::connect(ThemeController::instance(), &ThemeController::themeChanged, this, &DownloadFailureModel::changed);
}

QObject *DownloadFailureModel::container() const
{
    return m_container.data();
}

void DownloadFailureModel::setContainer(QObject *container)
{
    // qobject_cast yields null for anything that is not a ProviderContainer, and the QPointer also
    // reads null once the container is destroyed.
    m_container = qobject_cast<ProviderContainer *>(container);
    emit changed();
}

void DownloadFailureModel::setProblem(int problem)
{
    // Going through the property map reuses downloadFailureOf's range check, so an out-of-range
    // int becomes unknown while the status code and detail survive the round trip.
    QVariantMap properties = downloadFailureProperties(m_failure);
    properties[QStringLiteral("problem")] = problem;
    m_failure = downloadFailureOf(properties);
    emit changed();
}

void DownloadFailureModel::setStatusCode(int code)
{
    // A negative code clears the status, which keeps the -1 convention of the statusCode property.
    m_failure.statusCode = code >= 0 ? std::optional<int>(code) : std::nullopt;
    emit changed();
}

void DownloadFailureModel::setDetail(const QString &detail)
{
    m_failure.detail = detail;
    emit changed();
}

void DownloadFailureModel::setCaption(const QString &caption)
{
    m_caption = caption;
    emit changed();
}

QString DownloadFailureModel::title() const
{
    return m_failure.problem.text(texts(), m_failure.statusCode).title;
}

QString DownloadFailureModel::why() const
{
    return m_failure.problem.text(texts(), m_failure.statusCode).why;
}

QStringList DownloadFailureModel::tips() const
{
    return m_failure.problem.text(texts(), m_failure.statusCode).tips;
}

QString DownloadFailureModel::chipText() const
{
    // The chip has a fixed "ERROR " prefix, while chipLabel below uses the translated error-code
    // caption, the same first line as downloadTechnicalText.
    return QStringLiteral("ERROR ") + m_failure.problem.code(m_failure.statusCode);
}

QString DownloadFailureModel::chipLabel() const
{
    return texts().errors.download.errorCode() + QStringLiteral(": ") + m_failure.problem.code(m_failure.statusCode);
}

DownloadTone DownloadFailureModel::tone() const
{
    return DownloadTone::of(m_failure.problem.side(), scheme());
}

DownloadPath DownloadFailureModel::path() const
{
    return downloadPathOf(m_failure.problem, tone(), scheme(), texts());
}

QVariantList DownloadFailureModel::stops() const
{
    QVariantList out;
    for (const DownloadPathStop &stop : path().stops) {
        // QML gets the mark as "check", "cross" or an empty string for none.
        const QString mark = stop.mark == DownloadPathStop::Mark::check   ? QStringLiteral("check")
                             : stop.mark == DownloadPathStop::Mark::cross ? QStringLiteral("cross")
                                                                          : QString();
        out << QVariantMap{
            {QStringLiteral("icon"), stop.icon},           {QStringLiteral("label"), stop.label},
            {QStringLiteral("circle"), stop.circle},       {QStringLiteral("iconColor"), stop.iconColor},
            {QStringLiteral("mark"), mark},                {QStringLiteral("markFill"), stop.markFill},
            {QStringLiteral("labelColor"), stop.labelColor}, {QStringLiteral("bold"), stop.bold},
        };
    }
    return out;
}

QVariantList DownloadFailureModel::connectors() const
{
    QVariantList out;
    for (const QColor &c : path().connectors)
        out << c;
    return out;
}

QString DownloadFailureModel::pathLabel() const
{
    return path().label;
}

QString DownloadFailureModel::technicalText() const
{
    return downloadTechnicalText(m_failure, texts());
}

QString DownloadFailureModel::copyText() const
{
    return downloadCopyText(m_failure, m_caption, texts());
}

void DownloadFailureModel::copyDetails() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(copyText());
    // With no container the text is still copied; only the toast is skipped.
    if (m_container)
        m_container->read(inAppNotificationControllerProvider)
            ->showSuccessToast(texts().common.msg.export_.clipboard.success());
}

} // namespace wendrake
