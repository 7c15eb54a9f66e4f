#pragma once

#include "core/db/db_error.h"
#include "core/db/db_recovery.h"
#include "core/localization/app_locale.h"
#include "core/logger/logger.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace wendrake {

class Translations;

// What the database prompt shows and does: the texts of the failure's kind in the chosen locale,
// copying the error, opening the latest release, and the confirmed wipe.
class DbPromptController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by askWipeDb")
    Q_PROPERTY(bool broken READ broken CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)
    Q_PROPERTY(QString copyErrorLabel READ copyErrorLabel CONSTANT)
    Q_PROPERTY(QString wipeLabel READ wipeLabel CONSTANT)
    Q_PROPERTY(QString downloadLatestLabel READ downloadLatestLabel CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(bool rightToLeft READ rightToLeft CONSTANT)
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY wipeConfirmed)

public:
    DbPromptController(const Translations &translations, AppLocale locale, const DbError &error,
                       QObject *parent = nullptr);

    bool broken() const { return m_kind == DbFailureKind::broken; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString errorText() const { return m_errorText; }
    QString copyErrorLabel() const { return m_copyError; }
    QString wipeLabel() const { return m_wipe; }
    QString downloadLatestLabel() const { return m_downloadLatest; }
    QString confirmText() const { return m_confirmText; }
    QString cancelLabel() const { return m_cancel; }
    bool rightToLeft() const { return m_rightToLeft; }
    bool confirmed() const { return m_confirmed; }

    // The error's text on the clipboard.
    Q_INVOKABLE void copyError();
    // The program's latest release page in the browser; the prompt stays.
    Q_INVOKABLE void downloadLatest();
    // The confirmation's action; only the first counts.
    Q_INVOKABLE void confirmWipe();

    // The release page, a setting of the build; tests may point it elsewhere (an empty URL restores it).
    static QUrl latestReleaseUrl();
    static void setLatestReleaseUrl(const QUrl &url);

signals:
    void wipeConfirmed();

private:
    DbFailureKind m_kind;
    QString m_title;
    QString m_message;
    QString m_errorText;
    QString m_copyError;
    QString m_wipe;
    QString m_downloadLatest;
    QString m_confirmText;
    QString m_cancel;
    bool m_rightToLeft = false;
    bool m_confirmed = false;
};

// Replaces what `window` shows by the prompt for `error` (made in `engine`), shows and focuses the
// window, and completes once the user has confirmed the wipe; it does not complete otherwise. The
// prompt (objectName "databasePrompt") stays until the main screen replaces it.
QCoro::Task<void> askWipeDb(QQmlEngine &engine, QQuickWindow *window, AppLocale locale,
                            const Translations &translations, DbError error);

} // namespace wendrake
