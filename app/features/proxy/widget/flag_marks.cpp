/*
 * Draws the small pictures the proxy tiles show: country flags (from a system SVG folder, a
 * picture of its own for "ir", or a grey square with the code's letters), organisation badges
 * chosen by a substring of the name, a tinted globe, emoji, and the logo in three colour bands.
 * CountryFlagItem puts flag, globe and badge on the scene graph as image nodes whose textures are
 * cached per window and per key under one mutex, and deleted when that window's scene graph is
 * invalidated. EmojiPictureItem and LogoBandsItem paint with QPainter over process-wide caches,
 * and FlagSupport and SpeedChipSupport hand helper results to QML as plain values.
 */
#include "features/proxy/widget/flag_marks.h"

#include "features/proxy/keep_top/keep_top_profile.h"
#include "features/proxy/widget/proxy_tile_logic.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace wendrake {

namespace {

// flagFileOf looks for "<code>.svg" only in this folder; when the file is missing drawnFlag falls
// back to the lettered square.
const char *const kFlagFolder = "/usr/share/iso-flags-svg/country-squared/";

struct OrganisationRow {
    const char *key;
    QRgb colour;
};

// Searched in order and the first key found inside the lower-cased name wins, so an earlier key
// shadows any later one that also matches.
constexpr OrganisationRow kOrganisations[] = {
    {"cloudflare", 0xFFF38020}, {"hetzner", 0xFFD50C2D}, {"ovh", 0xFF123F6D},      {"azure", 0xFF0078D4},
    {"amazon", 0xFF232F3E},     {"oracle", 0xFFF80000},  {"fastly", 0xFFFF282D},   {"digitalocean", 0xFF0080FF},
    {"alibaba", 0xFFFF6A00},    {"google", 0xFF4285F4},  {"starlink", 0xFF000000},
};

// Codes and texts come from the core and from tags: keep the caches small whatever they hold.
template <typename Value> void keepSmall(QHash<QString, Value> &cache)
{
    // Clears everything rather than evicting single entries; since it runs before each insert, a
    // cache holds at most 513 entries.
    if (cache.size() > 512)
        cache.clear();
}

// The lion-and-sun tricolour, drawn as our own simple picture: green, white and red bands with
// a golden sun in the middle.
void drawShir(QPainter &p, int s)
{
    // Three horizontal bands of a third of the side each, the last one filling what is left below
    // the second.
    const qreal band = s / 3.0;
    p.fillRect(QRectF(0, 0, s, band), QColor(0xFF239F40));
    p.fillRect(QRectF(0, band, s, band), Qt::white);
    p.fillRect(QRectF(0, 2 * band, s, s - 2 * band), QColor(0xFFDA0000));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFF2B400));
    const QPointF centre(s / 2.0, s / 2.0);
    p.drawEllipse(centre, band * 0.42, band * 0.42);
    p.setBrush(QColor(0xFFB8860B));
    p.drawRect(QRectF(centre.x() - band * 0.45, centre.y() + band * 0.18, band * 0.9, band * 0.16));
}

// Tries in order: the drawn picture for "ir" (compared lower-cased), the SVG file scaled to s,
// then a grey square with the code's first three characters upper-cased. A file that reads as a
// null image also falls through to the square.
QImage drawnFlag(const QString &code, int s)
{
    QImage square(s, s, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter p(&square);
    p.setRenderHint(QPainter::Antialiasing);
    const QString lower = code.toLower();
    if (lower == QLatin1String("ir")) {
        drawShir(p, s);
        return square;
    }
    if (const auto file = flagFileOf(code)) {
        QImageReader reader(*file);
        reader.setScaledSize(QSize(s, s));
        const QImage image = reader.read();
        if (!image.isNull()) {
            p.drawImage(QRect(0, 0, s, s), image);
            return square;
        }
    }
    // No picture: a plain mark with the code as it is.
    p.fillRect(QRect(0, 0, s, s), QColor(0xFFB0B4C8));
    QFont font;
    // The letters are two fifths of the side high, at least 6 pixels; e.g. s = 40 gives 16.
    font.setPixelSize(std::max(6, s * 2 / 5));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xFF1B1F33));
    p.drawText(QRect(0, 0, s, s), Qt::AlignCenter, code.left(3).toUpper());
    return square;
}

// Read from the resource once per pixel size and kept for the life of the program, converted to
// premultiplied ARGB for the SourceIn compositing in LogoBandsItem::paint.
const QImage &logoMask(int s)
{
    static QHash<int, QImage> masks;
    auto it = masks.find(s);
    if (it == masks.end()) {
        QImageReader reader(QStringLiteral(":/qt/qml/Wendrake/assets/images/logo.svg"));
        reader.setScaledSize(QSize(s, s));
        QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        it = masks.insert(s, image);
    }
    return *it;
}

} // namespace

std::optional<QString> flagFileOf(const QString &code)
{
    // Only two ASCII letters can give a path, and "ir" never does because drawnFlag draws it
    // itself; the file must exist at the time of the call.
    const QString lower = code.toLower();
    if (lower.size() != 2 || lower == QLatin1String("ir"))
        return std::nullopt;
    for (const QChar c : lower)
        if (c < u'a' || c > u'z')
            return std::nullopt;
    const QString path = QString::fromLatin1(kFlagFolder) + lower + QStringLiteral(".svg");
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

// Draws the flag at exactly s pixels and clips it to a rounded rectangle of `radius` pixels; a
// size below one becomes one.
QImage roundFlag(const QString &code, int pixels, qreal radius)
{
    const int s = std::max(1, pixels);
    QImage out(s, s, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, s, s), radius, radius);
    p.setClipPath(clip);
    p.drawImage(0, 0, drawnFlag(code, s));
    p.end();
    return out;
}

// The matched key serves as the mark's identity and, upper-cased, its first letter as the initial;
// an empty or unmatched name gives no mark.
std::optional<OrganisationMark> organisationMarkOf(const QString &organisation)
{
    const QString lower = organisation.toLower();
    for (const OrganisationRow &row : kOrganisations) {
        const QString key = QString::fromLatin1(row.key);
        if (lower.contains(key))
            return OrganisationMark{key, QColor::fromRgba(row.colour), key.left(1).toUpper()};
    }
    return std::nullopt;
}

namespace {

// The globe of our glyph set (ProxyGlyph's "globe").
const char *const kGlobePath =
    "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 2c.9 0 2.3 2.6 2.7 7H9.3C9.7 6.6 11.1 4 12 4zM4.1 13h3.2c.1 2.4.6 "
    "4.6 1.4 6.1A8 8 0 0 1 4.1 13zm3.2-2H4.1a8 8 0 0 1 4.6-6.1c-.8 1.5-1.3 3.7-1.4 6.1zm2 2h5.4c-.4 4.4-1.8 7-2.7 "
    "7s-2.3-2.6-2.7-7zm7.4 0h3.2a8 8 0 0 1-4.6 6.1c.8-1.5 1.3-3.7 1.4-6.1zm0-2c-.1-2.4-.6-4.6-1.4-6.1a8 8 0 0 1 4.6 "
    "6.1z";

// Past this many textures a window's flags get textures of their own: codes come from the core.
constexpr qsizetype kSharedTextures = 1024;

// The textures every flag of a window shares. They are made on the render thread while the
// window syncs and dropped with the window's scene graph; the nodes never own them.
struct WindowTextures {
    // Guards byWindow, which render-thread texture lookups and the windows' invalidation and
    // destruction handlers all reach.
    QMutex mutex;
    QHash<QQuickWindow *, QHash<QString, QSGTexture *>> byWindow;
};

WindowTextures &windowTextures()
{
    static WindowTextures *textures = new WindowTextures; // outlives every window
    return *textures;
}

// With forget false (scene graph invalidated) the window's textures are deleted and its emptied
// entry stays, so sharedTexture does not connect the handlers a second time; with forget true the
// entry is only erased.
void dropTextures(QQuickWindow *window, bool forget)
{
    WindowTextures &all = windowTextures();
    const QMutexLocker lock(&all.mutex);
    const auto it = all.byWindow.find(window);
    if (it == all.byWindow.end())
        return;
    if (forget) {
        // The scene graph is gone with the window: what is left can no longer be freed safely.
        all.byWindow.erase(it);
        return;
    }
    qDeleteAll(*it);
    it->clear();
}

// The texture for `key`, drawn by `draw` the first time. `owned` says the caller must own it.
template <typename Draw> QSGTexture *sharedTexture(QQuickWindow *window, const QString &key, Draw draw, bool &owned)
{
    // The first texture of a window connects both cleanups. A cached key gives the shared texture,
    // which the node must not own. A new texture is cached while the window holds fewer than
    // kSharedTextures; past that it is not cached and owned is set so the node deletes it, e.g.
    // the 1025th distinct key of a window gets a fresh texture every time it is drawn.
    WindowTextures &all = windowTextures();
    const QMutexLocker lock(&all.mutex);
    auto it = all.byWindow.find(window);
    if (it == all.byWindow.end()) {
        it = all.byWindow.insert(window, {});
        QObject::connect(window, &QQuickWindow::sceneGraphInvalidated, window,
                         [window] { dropTextures(window, false); }, Qt::DirectConnection);
        QObject::connect(window, &QObject::destroyed, [window] { dropTextures(window, true); });
    }
    if (QSGTexture *texture = it->value(key)) {
        owned = false;
        return texture;
    }
    // draw runs with the mutex held, so a slow picture holds up every other window's lookups
    // meanwhile.
    QSGTexture *texture = window->createTextureFromImage(draw());
    owned = it->size() >= kSharedTextures;
    if (!owned)
        it->insert(key, texture);
    return texture;
}

} // namespace

// Wraps kGlobePath in a 24-unit SVG filled with the colour's RGB and rasterises it at s pixels;
// the alpha goes in as painter opacity since the fill names RGB only. An unreadable SVG leaves the
// image transparent.
QImage globeImage(const QColor &colour, int pixels)
{
    const int s = std::max(1, pixels);
    QImage out(s, s, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QByteArray svg = QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"") +
                           kGlobePath + QByteArrayLiteral("\" fill=\"") + colour.name(QColor::HexRgb).toLatin1() +
                           QByteArrayLiteral("\"/></svg>");
    QBuffer buffer;
    buffer.setData(svg);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(QSize(s, s));
    const QImage glyph = reader.read();
    if (glyph.isNull())
        return out;
    QPainter p(&out);
    p.setOpacity(colour.alphaF());
    p.drawImage(0, 0, glyph);
    return out;
}

// A filled circle in the mark's colour with its initial in white, the font 6 pixels under the side
// but at least 6; e.g. 20 pixels give a 14-pixel letter.
QImage organisationMarkImage(const OrganisationMark &mark, int pixels)
{
    const int s = std::max(1, pixels);
    QImage out(s, s, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(mark.colour);
    p.drawEllipse(QRectF(0, 0, s, s));
    QFont font;
    font.setPixelSize(std::max(6, s - 6));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, s, s), Qt::AlignCenter, mark.initial);
    return out;
}

CountryFlagItem::CountryFlagItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

// Shared by the setters: an equal value does nothing; otherwise it stores the value, emits the
// given signal and schedules updatePaintNode.
template <typename T> void CountryFlagItem::assign(T &field, const T &value, void (CountryFlagItem::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
    update();
}

void CountryFlagItem::setCode(const QString &code)
{
    assign(m_code, code, &CountryFlagItem::codeChanged);
}

void CountryFlagItem::setRadius(qreal radius)
{
    assign(m_radius, radius, &CountryFlagItem::radiusChanged);
}

void CountryFlagItem::setOrganisation(const QString &organisation)
{
    // The mark is looked up before assign, which would return early once the field already held
    // the new name.
    if (organisation != m_organisation)
        m_mark = organisationMarkOf(organisation);
    assign(m_organisation, organisation, &CountryFlagItem::organisationChanged);
}

void CountryFlagItem::setInset(qreal inset)
{
    assign(m_inset, inset, &CountryFlagItem::insetChanged);
}

void CountryFlagItem::setGlobe(bool globe)
{
    assign(m_globe, globe, &CountryFlagItem::globeChanged);
}

void CountryFlagItem::setGlobeColor(const QColor &colour)
{
    // The globe's colour notifies through the same globeChanged signal as its visibility.
    assign(m_globeColor, colour, &CountryFlagItem::globeChanged);
}

void CountryFlagItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only a change of size redraws; a move alone keeps the nodes as they are.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// Nothing is drawn without a window, with a zero side, or with neither a code nor the globe; the
// old node is then deleted. Otherwise every child is rebuilt each time from sharedTexture, keyed
// by everything its picture depends on, device pixels included, so a new size or ratio gets its
// own texture.
QSGNode *CountryFlagItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *const w = window();
    const qreal side = std::min(width(), height());
    const bool flag = !m_code.isEmpty();
    if (!w || side <= 0 || (!flag && !m_globe)) {
        delete old;
        return nullptr;
    }
    QSGNode *root = old ? old : new QSGNode;
    while (QSGNode *child = root->firstChild()) {
        root->removeChildNode(child);
        delete child;
    }
    const qreal dpr = w->effectiveDevicePixelRatio();
    const auto add = [&](const QString &key, const QRectF &rect, auto draw) {
        bool owned = false;
        QSGTexture *texture = sharedTexture(w, key, draw, owned);
        QSGImageNode *node = w->createImageNode();
        node->setTexture(texture);
        node->setOwnsTexture(owned);
        node->setFiltering(QSGTexture::Linear);
        node->setRect(rect);
        root->appendChildNode(node);
    };
    const QPointF centre(width() / 2, height() / 2);
    if (!flag) {
        // A code takes priority over the globe; the globe fills the square of the smaller side,
        // centred, keyed by its ARGB colour and pixel count.
        const int pixels = int(std::ceil(side * dpr));
        add(u"globe/"_s + m_globeColor.name(QColor::HexArgb) + u'/' + QString::number(pixels),
            QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
            [&] { return globeImage(m_globeColor, pixels); });
        return root;
    }
    // The flag is inset on every side; e.g. side 32 with inset 2 gives a 28-unit flag, drawn as 42
    // pixels at a ratio of 1.5. An inset of half the side or more drops the flag but still lets
    // the mark show.
    const qreal flagSide = std::max<qreal>(0, side - 2 * m_inset);
    if (flagSide > 0) {
        const int pixels = int(std::ceil(flagSide * dpr));
        // The radius is scaled to device pixels and goes into the key, so a change of radius gets
        // a new texture.
        const qreal radius = m_radius * dpr;
        add(u"flag/"_s + m_code.toLower() + u'/' + QString::number(pixels) + u'/' + QString::number(radius),
            QRectF(centre.x() - flagSide / 2, centre.y() - flagSide / 2, flagSide, flagSide),
            [&] { return roundFlag(m_code, pixels, radius); });
    }
    if (m_mark) {
        // The organisation mark takes two fifths of the side in the bottom-right corner and,
        // appended after the flag, is drawn over it.
        const qreal markSide = side / 2.5;
        const int pixels = int(std::ceil(markSide * dpr));
        add(u"mark/"_s + m_mark->key + u'/' + QString::number(pixels),
            QRectF(width() - markSide, height() - markSide, markSide, markSide),
            [&] { return organisationMarkImage(*m_mark, pixels); });
    }
    return root;
}

namespace {

QFont emojiFont(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("Emoji")});
    font.setPixelSize(std::max(1, pixels));
    return font;
}

QString emojiKey(const QString &text, int pixels)
{
    return QString::number(pixels) + u'/' + text;
}

// Measured once per text and pixel size, width and height rounded up to whole pixels.
QSizeF emojiSize(const QString &text, int pixelSize)
{
    static QHash<QString, QSizeF> sizes;
    const QString key = emojiKey(text, pixelSize);
    if (const auto it = sizes.constFind(key); it != sizes.constEnd())
        return *it;
    const QFontMetricsF metrics(emojiFont(pixelSize));
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
    keepSmall(sizes);
    sizes.insert(key, size);
    return size;
}

// Draws the text in black from its ascent line onto an image of the measured size, at least 1 by
// 1, cached per text and pixel size like the sizes.
QImage emojiImage(const QString &text, int pixels)
{
    static QHash<QString, QImage> images;
    const QString key = emojiKey(text, pixels);
    if (const auto it = images.constFind(key); it != images.constEnd())
        return *it;
    const QFont font = emojiFont(pixels);
    const QSizeF size = emojiSize(text, pixels);
    QImage out(std::max(1, int(size.width())), std::max(1, int(size.height())), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(0, QFontMetricsF(font).ascent()), text);
    p.end();
    keepSmall(images);
    images.insert(key, out);
    return out;
}

} // namespace

EmojiPictureItem::EmojiPictureItem(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void EmojiPictureItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Measured before the signal so the implicit size is already up to date when listeners react.
    measure();
    emit textChanged();
    update();
}

void EmojiPictureItem::setPixelSize(int pixelSize)
{
    if (pixelSize == m_pixelSize)
        return;
    m_pixelSize = pixelSize;
    measure();
    emit pixelSizeChanged();
    update();
}

void EmojiPictureItem::measure()
{
    // An empty text gives a zero implicit size; the size is in logical pixels at m_pixelSize,
    // while paint draws at device pixels.
    const QSizeF size = m_text.isEmpty() ? QSizeF() : emojiSize(m_text, m_pixelSize);
    setImplicitSize(size.width(), size.height());
}

void EmojiPictureItem::paint(QPainter *painter)
{
    if (m_text.isEmpty())
        return;
    // Draws at the pixel size times the device ratio, rounded, and scales back by the ratio: e.g.
    // 20 at 1.5 draws a 30-pixel emoji shown at its logical size, left-aligned and centred
    // vertically.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = emojiImage(m_text, int(std::lround(m_pixelSize * dpr)));
    const QSizeF size(image.width() / dpr, image.height() / dpr);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(0, (height() - size.height()) / 2), size), image);
}

LogoBandsItem::LogoBandsItem(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void LogoBandsItem::setFirst(const QColor &c)
{
    if (c != m_first) {
        m_first = c;
        emit coloursChanged();
        update();
    }
}

void LogoBandsItem::setSecond(const QColor &c)
{
    if (c != m_second) {
        m_second = c;
        emit coloursChanged();
        update();
    }
}

void LogoBandsItem::setThird(const QColor &c)
{
    if (c != m_third) {
        m_third = c;
        emit coloursChanged();
        update();
    }
}

void LogoBandsItem::paint(QPainter *painter)
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The mask is drawn in device pixels of the smaller side, at least one.
    const int s = std::max(1, int(std::ceil(std::min(width(), height()) * dpr)));
    const QImage &mask = logoMask(s);
    QImage tinted(s, s, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    QPainter p(&tinted);
    p.drawImage(0, 0, mask);
    // SourceIn keeps the mask's alpha and replaces its colour, so each band's fill only shows
    // where the logo is.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Vertical bands at these fractions of the width; e.g. s = 80 gives bands over 0 to 22, 22 to
    // 57 and 57 to 80 pixels.
    const qreal cuts[] = {0, 0.275, 0.7125, 1};
    const QColor colours[] = {m_first, m_second, m_third};
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRectF(cuts[i] * s, 0, (cuts[i + 1] - cuts[i]) * s, s), colours[i]);
    p.end();
    const qreal side = std::min(width(), height());
    painter->drawImage(QRectF(0, 0, side, side), tinted);
}

// An organisation with no matching key gives an empty map.
QVariantMap FlagSupport::organisation(const QString &organisation) const
{
    const auto mark = organisationMarkOf(organisation);
    if (!mark)
        return {};
    return {{QStringLiteral("key"), mark->key}, {QStringLiteral("colour"), mark->colour},
            {QStringLiteral("initial"), mark->initial}};
}

qreal FlagSupport::loadingAlpha(qreal phase, int band) const
{
    return logoLoadingAlpha(phase, band);
}

QString FlagSupport::flagOf(const QString &code) const
{
    // The code is upper-cased before the helper sees it.
    return ::wendrake::flagOf(code.toUpper());
}

QVariantMap SpeedChipSupport::chip(double upload, bool uploadTesting, bool uploadCached, double download,
                                   bool downloadTesting, bool downloadCached, bool) const
{
    // The double speeds are cut to whole bytes per second, and the last parameter is ignored; the
    // tap choice is handed to QML by its name.
    const SpeedChip c = speedChipOf(qint64(upload), uploadTesting, uploadCached, qint64(download), downloadTesting,
                                    downloadCached);
    const char *tap = c.tap == SpeedChip::Tap::nothing            ? "nothing"
                      : c.tap == SpeedChip::Tap::downloadThenUpload ? "downloadThenUpload"
                                                                    : "upload";
    return {{QStringLiteral("upShown"), c.upShown},       {QStringLiteral("downShown"), c.downShown},
            {QStringLiteral("testing"), c.testing},       {QStringLiteral("bothFailed"), c.bothFailed},
            {QStringLiteral("both"), c.both},             {QStringLiteral("none"), c.none},
            {QStringLiteral("allOld"), c.allOld},         {QStringLiteral("tap"), QString::fromLatin1(tap)},
            {QStringLiteral("longPress"), c.longPress},   {QStringLiteral("tooltipKey"), c.tooltipKey}};
}

QString SpeedChipSupport::mbps(double bytesPerSecond) const
{
    return formatMbps(qint64(bytesPerSecond));
}

QColor SpeedChipSupport::speedColor(double bytesPerSecond, bool dark) const
{
    return uploadSpeedColor(qint64(bytesPerSecond), dark);
}

QString SpeedChipSupport::insecureReasonKey(const QString &reason) const
{
    return ::wendrake::insecureReasonKey(reason);
}

} // namespace wendrake
