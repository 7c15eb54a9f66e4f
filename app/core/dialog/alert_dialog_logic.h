#pragma once

#include "core/model/failures.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace wendrake {

class InAppNotificationController;

// What the error alert shows: a failure with a detail is titled by its type; one without has no
// title and shows its type as the message.
struct CustomAlert {
    std::optional<QString> title;
    QString message;

    static CustomAlert fromErr(const PresentationPair &error);
    // The title, a blank line and the message; the message alone without a title.
    QString clipboardText() const;
    bool operator==(const CustomAlert &) const = default;
};

// Whether the first letter with a writing direction (digits, signs and blanks have none) belongs to
// a right-to-left script.
bool startsRightToLeft(const QString &text);

// Puts a dialog's text on the clipboard and confirms it with the success toast.
class DialogClipboard : public QObject {
    Q_OBJECT
public:
    DialogClipboard(std::shared_ptr<InAppNotificationController> toasts, QString confirmation,
                    QObject *parent = nullptr);

    Q_INVOKABLE void copy(const QString &text);

private:
    std::shared_ptr<InAppNotificationController> m_toasts;
    QString m_confirmation;
};

} // namespace wendrake
