#pragma once

#include <QRectF>

#include <vector>

namespace wendrake {

// An area that floating content keeps clear of; a system bar is neither a fold nor a hinge.
struct DisplayFeature {
    enum class Type { unknown, fold, hinge };
    QRectF bounds;
    Type type = Type::unknown;
    bool hasPostureState = false;
    bool operator==(const DisplayFeature &) const = default;
};

// What the system bars are measured against: the view's insets and height, and the overlay
// (where menus float) with its global top offset and size. A desktop window has no insets.
struct SystemBarsInput {
    bool hasOverlay = false;
    double topInset = 0;      // T
    double bottomInset = 0;   // B
    double keyboardInset = 0; // K
    double viewHeight = 0;    // H
    double overlayTop = 0;    // Y
    double overlayWidth = 0;  // W
    double overlayHeight = 0; // Hb
};

DisplayFeature _systemBar(const QRectF &rect);
// The bars above and below the overlay, in its coordinates; empty without an overlay or a size.
std::vector<DisplayFeature> _systemBars(const SystemBarsInput &input);

} // namespace wendrake
