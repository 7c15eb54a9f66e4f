#pragma once

// The platform's file dialogs answered from a script, and the toasts a container showed.

#include "core/notification/in_app_notification_provider.h"
#include "core/platform/file_dialogs.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace wendrake::test {

// Each dialog takes the next answer; none (cancel) when the script is empty.
class ScriptedFileDialogs : public FileDialogs {
public:
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QStringList>> openAnswers;
    // What each dialog was opened with: "save <name> <extension>" or "open <extension>".
    QStringList asked;

    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QString extension) override
    {
        asked << QStringLiteral("save %1 %2").arg(suggestedName, extension);
        std::optional<QString> answer;
        if (!saveAnswers.empty()) {
            answer = saveAnswers.front();
            saveAnswers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<QStringList>> openFile(QString extension) override
    {
        asked << QStringLiteral("open %1").arg(extension);
        std::optional<QStringList> answer;
        if (!openAnswers.empty()) {
            answer = openAnswers.front();
            openAnswers.pop_front();
        }
        co_return answer;
    }
};

// Every toast shown, as "<kind>: <text>".
class ToastLog {
public:
    explicit ToastLog(ProviderContainer &container)
        : m_toasts(container.read(inAppNotificationControllerProvider))
    {
        // As the window's toast host does once it is shown.
        m_toasts->setHostAttached(true);
        QObject::connect(m_toasts.get(), &InAppNotificationController::toastChanged, &m_context, [this] {
            if (!m_toasts->showing())
                return;
            static const char *kinds[] = {"info", "error", "success"};
            shown << QStringLiteral("%1: %2").arg(QString::fromLatin1(kinds[int(m_toasts->kind())]),
                                                  m_toasts->message());
        });
    }
    QStringList shown;

private:
    std::shared_ptr<InAppNotificationController> m_toasts;
    QObject m_context;
};

} // namespace wendrake::test
