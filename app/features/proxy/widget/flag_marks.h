#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wendrake {

// Where a country's square flag lies: Debian's flag pictures, found at run time. "ir" has no
// file of its own: its lion-and-sun form is drawn by the program.
std::optional<QString> flagFileOf(const QString &code);
// The flag, clipped to a rounded square of `radius`, `pixels` wide.
// A code without a picture gives a plain disc with the code.
QImage roundFlag(const QString &code, int pixels, qreal radius);
// The first organisation row whose key the organisation text holds (any letter case): its key
// and colour, else none.
struct OrganisationMark {
    QString key;
    QColor colour;
    // The initial drawn on the mark.
    QString initial;
};
std::optional<OrganisationMark> organisationMarkOf(const QString &organisation);

// The globe drawn where a row has no exit country, `pixels` wide in `colour`.
QImage globeImage(const QColor &colour, int pixels);
// An organisation's round mark: its initial on the brand colour, `pixels` wide.
QImage organisationMarkImage(const OrganisationMark &mark, int pixels);

// A round country flag, with the organisation's mark over its corner and, when asked, a globe for
// an empty code. Drawn from textures kept per window, so a row that changes country swaps a
// texture instead of painting again.
class CountryFlagItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QString organisation READ organisation WRITE setOrganisation NOTIFY organisationChanged)
    Q_PROPERTY(bool organisationKnown READ organisationKnown NOTIFY organisationChanged)
    // The flag's distance from each edge; the globe and the mark use the whole item.
    Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY insetChanged)
    Q_PROPERTY(bool globe READ globe WRITE setGlobe NOTIFY globeChanged)
    Q_PROPERTY(QColor globeColor READ globeColor WRITE setGlobeColor NOTIFY globeChanged)
public:
    explicit CountryFlagItem(QQuickItem *parent = nullptr);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QString organisation() const { return m_organisation; }
    void setOrganisation(const QString &organisation);
    bool organisationKnown() const { return m_mark.has_value(); }
    qreal inset() const { return m_inset; }
    void setInset(qreal inset);
    bool globe() const { return m_globe; }
    void setGlobe(bool globe);
    QColor globeColor() const { return m_globeColor; }
    void setGlobeColor(const QColor &colour);

signals:
    void codeChanged();
    void radiusChanged();
    void organisationChanged();
    void insetChanged();
    void globeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    template <typename T> void assign(T &field, const T &value, void (CountryFlagItem::*changed)());

    QString m_code;
    qreal m_radius = 8;
    QString m_organisation;
    std::optional<OrganisationMark> m_mark;
    qreal m_inset = 0;
    bool m_globe = false;
    QColor m_globeColor = Qt::gray;
};

// Emoji text drawn once per text and size and then painted from the cache, so a row that
// changes names lays out no colour glyphs.
class EmojiPictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)
public:
    explicit EmojiPictureItem(QQuickItem *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    int pixelSize() const { return m_pixelSize; }
    void setPixelSize(int pixelSize);
    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void pixelSizeChanged();

private:
    void measure();

    QString m_text;
    int m_pixelSize = 15;
};

// The program's logo in three vertical bands, each in its own colour.
class LogoBandsItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor first MEMBER m_first WRITE setFirst NOTIFY coloursChanged)
    Q_PROPERTY(QColor second MEMBER m_second WRITE setSecond NOTIFY coloursChanged)
    Q_PROPERTY(QColor third MEMBER m_third WRITE setThird NOTIFY coloursChanged)
public:
    explicit LogoBandsItem(QQuickItem *parent = nullptr);
    void setFirst(const QColor &c);
    void setSecond(const QColor &c);
    void setThird(const QColor &c);
    void paint(QPainter *painter) override;

signals:
    void coloursChanged();

private:
    QColor m_first, m_second, m_third;
};

// The organisation badge's look and the loading logo's band opacities, for the views.
class FlagSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {key, colour, initial} or an empty map.
    Q_INVOKABLE QVariantMap organisation(const QString &organisation) const;
    Q_INVOKABLE qreal loadingAlpha(qreal phase, int band) const;
    Q_INVOKABLE QString flagOf(const QString &code) const;
};

// The speed chip's choices and figures, for the view.
class SpeedChipSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {upShown, downShown, testing, bothFailed, both, none, allOld, tap, longPress, tooltipKey}.
    Q_INVOKABLE QVariantMap chip(double upload, bool uploadTesting, bool uploadCached, double download,
                                 bool downloadTesting, bool downloadCached, bool dark) const;
    Q_INVOKABLE QString mbps(double bytesPerSecond) const;
    Q_INVOKABLE QColor speedColor(double bytesPerSecond, bool dark) const;
    Q_INVOKABLE QString insecureReasonKey(const QString &reason) const;
};

} // namespace wendrake
