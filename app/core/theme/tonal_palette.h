#pragma once

#include <QColor>

namespace wendrake {

// A hue and colourfulness whose colour is taken at any tone from 0 (black) to 100 (white).
// The tone is the CIE lightness L*; the colour keeps the hue and gives up chroma only where the
// wanted one lies outside sRGB at that tone.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    static TonalPalette fromColor(const QColor &color);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    QColor tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};

// CIE L*C*h° of an sRGB colour (D65).
struct Lch {
    double l = 0;
    double c = 0;
    double h = 0;
};
Lch lchOf(const QColor &color);

} // namespace wendrake
