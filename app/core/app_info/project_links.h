#pragma once

#include <QUrl>

namespace wendrake {

// The project's own pages; build settings.
struct ProjectLinks {
    static QUrl sourceCode();
    static QUrl terms();
    static QUrl privacy();
    // The chat bot: "tg://resolve?domain=<bot>" for its own application, else its web page.
    static QUrl telegramApp();
    static QUrl telegramWeb();
};

} // namespace wendrake
