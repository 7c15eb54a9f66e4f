/*
 * Converts between sRGB colours and CIE L*C*h° under a D65 white, and uses it to give a
 * TonalPalette its colour at a tone. lchOf goes sRGB, linear light, XYZ, L*a*b*, then polar;
 * TonalPalette::tone goes back the other way through rgbOfLch, bisecting on chroma until the
 * colour fits sRGB. No state is shared between calls.
 */
#include "tonal_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wendrake {

namespace {

// The D65 reference white in XYZ with Y scaled to 1; lchOf divides by it and rgbOfLch multiplies
// by it, so the two directions match.
constexpr double xn = 0.95047;
constexpr double yn = 1.0;
constexpr double zn = 1.08883;

// The sRGB transfer curve for a channel in 0–1: a straight segment below 0.04045, a 2.4 power
// above it.
double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Inverse of toLinear; out-of-gamut linear values give results below 0 or above 1, which
// Rgb::inGamut then rejects.
double fromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// CIE f: cube root above (6/29)³, a straight piece below it so very dark colours do not get an
// infinite slope.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16) / 116;
}

// Inverse of labF, choosing the branch by comparing f³ with the same threshold.
double labFInv(double f)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = f * f * f;
    return cube > e ? cube : (116 * f - 16) / k;
}

// inGamut allows 1e-7 of slack so rounding in the conversion does not reject colours lying exactly
// on the sRGB boundary.
struct Rgb {
    double r, g, b;
    bool inGamut() const
    {
        constexpr double eps = 1e-7;
        return r >= -eps && r <= 1 + eps && g >= -eps && g <= 1 + eps && b >= -eps && b <= 1 + eps;
    }
};

// L*C*h° to L*a*b* to XYZ to linear sRGB to sRGB; channels may come out below 0 or above 1.
Rgb rgbOfLch(double l, double c, double h)
{
    const double rad = h * std::numbers::pi / 180;
    const double a = c * std::cos(rad);
    const double bb = c * std::sin(rad);
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - bb / 200;
    const double x = xn * labFInv(fx);
    const double y = yn * labFInv(fy);
    const double z = zn * labFInv(fz);
    const double rl = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double gl = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    return {fromLinear(rl), fromLinear(gl), fromLinear(bl)};
}

} // namespace

Lch lchOf(const QColor &color)
{
    const double r = toLinear(color.redF());
    const double g = toLinear(color.greenF());
    const double b = toLinear(color.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / xn);
    const double fy = labF(y / yn);
    const double fz = labF(z / zn);
    const double l = 116 * fy - 16;
    const double a = 500 * (fx - fy);
    const double bb = 200 * (fy - fz);
    // atan2 gives −180° to 180°, so negative hues are moved into 0–360.
    double h = std::atan2(bb, a) * 180 / std::numbers::pi;
    if (h < 0)
        h += 360;
    return {l, std::hypot(a, bb), h};
}

TonalPalette TonalPalette::fromColor(const QColor &color)
{
    const Lch lch = lchOf(color);
    return TonalPalette(lch.h, lch.c);
}

QColor TonalPalette::tone(double tone) const
{
    // Tones are clamped to 0–100, and the two ends return exact black and white without any
    // search.
    tone = std::clamp(tone, 0.0, 100.0);
    if (tone <= 0)
        return QColor(0, 0, 0);
    if (tone >= 100)
        return QColor(255, 255, 255);
    // The largest chroma up to the wanted one that stays inside sRGB at this tone.
    double low = 0;
    double high = m_chroma;
    // Grey at this tone is the fallback: chroma 0 with a tone strictly between 0 and 100 gives
    // three equal channels inside 0–1.
    Rgb best = rgbOfLch(tone, 0, m_hue);
    if (Rgb full = rgbOfLch(tone, high, m_hue); full.inGamut()) {
        best = full;
    } else {
        // 24 halvings narrow the chroma to a step of m_chroma / 2²⁴, e.g. below 3e-6 for chroma
        // 48; best only takes in-gamut candidates, so the hue is kept and only chroma is given up.
        for (int i = 0; i < 24; ++i) {
            const double mid = (low + high) / 2;
            const Rgb candidate = rgbOfLch(tone, mid, m_hue);
            if (candidate.inGamut()) {
                low = mid;
                best = candidate;
            } else {
                high = mid;
            }
        }
    }
    // Rounds each channel to the nearest 0–255 step; the clamp absorbs the 1e-7 slack allowed by
    // inGamut.
    auto channel = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); };
    return QColor(channel(best.r), channel(best.g), channel(best.b));
}

} // namespace wendrake
