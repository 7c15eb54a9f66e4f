#pragma once

#include "utils/uri_utils.h"

#include <QStringList>

namespace wendrake::test {

// Opens nothing; remembers every address it was asked to open.
class RecordingLauncher final : public UriLauncher {
public:
    QStringList launched;
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl uri, Mode) override
    {
        launched << uri.toString();
        co_return true;
    }
};

} // namespace wendrake::test
