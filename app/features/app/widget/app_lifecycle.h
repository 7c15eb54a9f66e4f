#pragma once

#include "core/ambient/ambient_gates.h"
#include "core/model/enum_traits.h"

#include <QString>

#include <functional>
#include <optional>

namespace wendrake {

template <> struct EnumTraits<AppLifecycleState> {
    static constexpr std::string_view typeName = "AppLifecycleState";
    static constexpr std::array<std::string_view, 5> names{"resumed", "inactive", "hidden", "paused", "detached"};
};

// The platform's state of the application (Qt::ApplicationState).
AppLifecycleState lifecycleOfApplicationState(int qtState);

// Runs the resume action at the first resumed state and after every return from hidden or
// paused, never twice in a row; logs every state as "app state: <state>".
class AppLifecycleListener {
public:
    explicit AppLifecycleListener(std::function<void()> onResume) : m_onResume(std::move(onResume)) {}
    void handle(AppLifecycleState state);
    bool wasAway() const { return m_wasAway; }

private:
    std::function<void()> m_onResume;
    bool m_wasAway = true;
};

} // namespace wendrake
