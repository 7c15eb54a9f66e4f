/*
 * Turns text into a QR module grid with libqrencode and paints it as a Qt Quick item. setData
 * re-encodes only when the text changes and keeps the grid, so paint only lays out and fills
 * modules, and the colour setters only repaint. paint draws the white rounded square, then the
 * modules snapped to whole pixels and centred. Last comes the badge, with the mark in a colour
 * that contrasts with the badge colour.
 */
#include "qr_code_item.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <memory>

namespace wendrake {

namespace {

// Inside one of the three 7 x 7 finder patterns.
bool inFinder(int x, int y, int size)
{
    const bool left = x < 7, top = y < 7, right = x >= size - 7, bottom = y >= size - 7;
    // The bottom-right corner has no finder pattern, so it is left out. With size 25, (20, 3) is
    // in a finder and (20, 20) is not.
    return (left && top) || (right && top) || (left && bottom);
}

// Black or white, whichever reads better on `background`.
QColor contrastOn(const QColor &background)
{
    // These are the relative-luminance weights applied to the colour's channels; above 0.55 the
    // background counts as light and gets black.
    const double luminance = 0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    return luminance > 0.55 ? QColor(0xFF000000) : QColor(0xFFFFFFFF);
}

// Our mark: a W under a dot, drawn in a 96-unit square.
void drawMark(QPainter *painter, const QRectF &box, const QColor &color)
{
    painter->save();
    painter->translate(box.topLeft());
    painter->scale(box.width() / 96.0, box.height() / 96.0);
    QPainterPath w;
    w.moveTo(22, 40);
    w.lineTo(34, 74);
    w.lineTo(48, 48);
    w.lineTo(62, 74);
    w.lineTo(74, 40);
    painter->setPen(QPen(color, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(w);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(QPointF(48, 26), 6, 6);
    painter->restore();
}

} // namespace

std::optional<QrMatrix> encodeQr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // Version 0 lets the library pick the smallest version that holds the bytes; the unique_ptr
    // frees the code on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_Q),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrMatrix out;
    out.size = code->width;
    out.modules.resize(std::size_t(out.size) * std::size_t(out.size));
    for (std::size_t i = 0; i < out.modules.size(); ++i)
        out.modules[i] = (code->data[i] & 1) != 0;
    return out;
}

QrCode::QrCode(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void QrCode::setData(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    m_matrix = encodeQr(data);
    emit dataChanged();
    update();
}

void QrCode::setFinderColor(const QColor &color)
{
    if (color == m_finder)
        return;
    m_finder = color;
    emit colorsChanged();
    update();
}

void QrCode::setModuleColor(const QColor &color)
{
    if (color == m_module)
        return;
    m_module = color;
    emit colorsChanged();
    update();
}

void QrCode::setBadgeColor(const QColor &color)
{
    if (color == m_badge)
        return;
    m_badge = color;
    emit colorsChanged();
    update();
}

void QrCode::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(QRectF(0, 0, side, side), cornerRadius, cornerRadius);
    if (!m_matrix || side <= 2 * margin)
        return;

    // Whole device pixels per module keep the edges sharp for a camera.
    const qreal area = side - 2 * margin;
    // Example: a 200 px side leaves a 176 px area, and a 25-module code gets 7 px modules (175
    // px). The 1 px left over is split by the offset, giving 12.5. Modules stay at least 1 px even
    // when the code is wider than the area.
    const qreal module = std::max<qreal>(1.0, std::floor(area / m_matrix->size));
    const qreal offset = margin + (area - module * m_matrix->size) / 2;
    // Antialiasing is off for the modules so neighbouring squares meet without grey seams, then on
    // again for the rounded badge.
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_matrix->size; ++y) {
        for (int x = 0; x < m_matrix->size; ++x) {
            if (!m_matrix->dark(x, y))
                continue;
            painter->fillRect(QRectF(offset + x * module, offset + y * module, module, module),
                              inFinder(x, y, m_matrix->size) ? m_finder : m_module);
        }
    }

    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF badge(side / 2 - badgeSide / 2, side / 2 - badgeSide / 2, badgeSide, badgeSide);
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(badge, 13, 13);
    // A 3 px white ring separates the badge from the modules, and the mark sits 3 px further in,
    // in a 32 px square.
    const QRectF inner = badge.adjusted(3, 3, -3, -3);
    painter->setBrush(m_badge);
    painter->drawRoundedRect(inner, 10, 10);
    drawMark(painter, inner.adjusted(3, 3, -3, -3), contrastOn(m_badge));
}

} // namespace wendrake
