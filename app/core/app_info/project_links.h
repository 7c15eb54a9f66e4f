#pragma once

#include <QUrl>

namespace wendrake {

// The project's own pages; build settings.
struct ProjectLinks {
    static QUrl sourceCode();
    static QUrl terms();
    static QUrl privacy();
    // The licence of the code base the program builds on.
    static QUrl license();
    // The chat bot: "tg://resolve?domain=<bot>" for its own application, else its web page.
    static QUrl telegramApp();
    static QUrl telegramWeb();
};

} // namespace wendrake
