/*
 * Computes, in overlay coordinates, the strips of an overlay covered by the top bar and by the
 * bottom bar plus keyboard.
 */
#include "core/widget/system_bars.h"

namespace wendrake {

DisplayFeature _systemBar(const QRectF &rect)
{
    return DisplayFeature{rect, DisplayFeature::Type::unknown, false};
}

std::vector<DisplayFeature> _systemBars(const SystemBarsInput &in)
{
    std::vector<DisplayFeature> bars;
    if (!in.hasOverlay || in.overlayWidth <= 0 || in.overlayHeight <= 0)
        return bars;
    if (in.topInset - in.overlayTop > 0)
        bars.push_back(_systemBar(QRectF(QPointF(0, 0), QPointF(in.overlayWidth, in.topInset - in.overlayTop))));
    // e is the bottom of the usable area measured from the overlay's top. For example, H 800, B
    // 40, K 0 and Y 100 give 660, so an overlay 700 high gets a bar from 660 to 700.
    const double e = in.viewHeight - in.bottomInset - in.keyboardInset - in.overlayTop;
    if (e < in.overlayHeight)
        bars.push_back(_systemBar(QRectF(QPointF(0, e), QPointF(in.overlayWidth, in.overlayHeight))));
    return bars;
}

} // namespace wendrake
