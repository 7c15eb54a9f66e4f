/*
 * Builds what the error alert shows and copies, tells whether text starts in a right-to-left
 * script, and puts dialog text on the clipboard with a confirming toast.
 */
#include "core/dialog/alert_dialog_logic.h"

#include "core/notification/in_app_notification_controller.h"

#include <QClipboard>
#include <QGuiApplication>

namespace wendrake {

CustomAlert CustomAlert::fromErr(const PresentationPair &error)
{
    if (error.message)
        return CustomAlert{error.type, *error.message};
    return CustomAlert{std::nullopt, error.type};
}

QString CustomAlert::clipboardText() const
{
    return title ? *title + QStringLiteral("\n\n") + message : message;
}

bool startsRightToLeft(const QString &text)
{
    // Surrogate pairs are joined into one code point so letters outside the basic plane get their
    // own direction. Neutral characters are skipped: digits followed by a Hebrew word give true,
    // '12 abc' gives false, and text with no letter gives false.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return false;
        case QChar::DirR:
        case QChar::DirAL:
            return true;
        default:
            break;
        }
    }
    return false;
}

DialogClipboard::DialogClipboard(std::shared_ptr<InAppNotificationController> toasts, QString confirmation,
                                 QObject *parent)
    : QObject(parent), m_toasts(std::move(toasts)), m_confirmation(std::move(confirmation))
{
}

void DialogClipboard::copy(const QString &text)
{
    // Either step is skipped when there is no clipboard or no toast controller.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (m_toasts)
        m_toasts->showSuccessToast(m_confirmation);
}

} // namespace wendrake
