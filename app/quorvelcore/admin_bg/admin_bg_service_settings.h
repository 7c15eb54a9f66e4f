#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace wendrake {

// What a core interface that can run the core through the elevated service lets the connection
// choose before a start. Interfaces without the service do not implement it.
class AdminBgServiceSettings {
public:
    using Pending = std::function<QCoro::Task<void>()>;
    // True when the pending service start finished first, false when the user gave up waiting.
    using Confirm = std::function<QCoro::Task<bool>(Pending)>;

    virtual ~AdminBgServiceSettings() = default;
    virtual void setUseAdminBgService(bool use) = 0;
    virtual void setConfirmAdminBgStart(Confirm confirm) = 0;
};

} // namespace wendrake
