#pragma once

#include "core/model/enum_traits.h"
#include "core/provider/provider.h"

#include <QString>

#include <memory>
#include <optional>

namespace wendrake {

// The window-width classes.
enum class Breakpoints { mobile, tablet, desktop };

template <> struct EnumTraits<Breakpoints> {
    static constexpr std::string_view typeName = "Breakpoints";
    static constexpr std::array<std::string_view, 3> names{"mobile", "tablet", "desktop"};
};

// The class of one width in logical pixels: below 600 mobile, below 840 tablet, else desktop.
struct Breakpoint {
    Breakpoints activeBreakpoint = Breakpoints::desktop;
    double width = 0;

    static Breakpoint ofWidth(double width);
    bool isMobile() const { return activeBreakpoint == Breakpoints::mobile; }
    // "Breakpoint{name: tablet, width: 700}".
    QString toString() const;
};

// The last reported class of the window; none until the first measurement.
class ActiveBreakpointNotifier : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;
    const std::optional<Breakpoints> &state() const { return m_state; }
    // Changes the state only when the class differs.
    void update(Breakpoints breakpoint);

private:
    std::optional<Breakpoints> m_state;
};

extern const Provider<std::shared_ptr<ActiveBreakpointNotifier>> activeBreakpointNotifierProvider;

// None until measured, then whether the class is mobile; tablet and desktop give the same value.
std::optional<bool> isMobileBreakpoint(Ref &ref);
extern const Provider<std::optional<bool>> isMobileBreakpointProvider;

} // namespace wendrake
