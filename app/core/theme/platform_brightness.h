#pragma once

#include <QColor>
#include <QObject>

#include <optional>

namespace wendrake {

// Whether the desktop prefers dark: the desktop portal's colour scheme when it answers, else the
// lightness of the system palette. The one source for the splash, the themes and the tray.
class PlatformBrightness : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    static PlatformBrightness &instance();

    bool dark() const { return m_dark; }
    // The portal's value: 0 no preference, 1 prefer dark, 2 prefer light; none when it is not there.
    std::optional<uint> portalScheme() const { return m_portalScheme; }

    // The rule itself: a portal preference wins, otherwise a dark window colour means dark.
    static bool isDark(std::optional<uint> portalScheme, const QColor &windowColor);

    // Reads the portal and the palette again.
    void refresh();

signals:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PlatformBrightness();
    void update();
    friend class PortalListener;

    std::optional<uint> m_portalScheme;
    bool m_dark = false;
};

} // namespace wendrake
