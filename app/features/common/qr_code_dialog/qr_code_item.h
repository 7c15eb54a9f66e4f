#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace wendrake {

// The modules of a QR code, row by row; true is dark.
struct QrMatrix {
    int size = 0;
    std::vector<bool> modules;
    bool dark(int x, int y) const { return modules[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
};

// The text (as UTF-8) encoded with error correction level Q; none when it does not fit a code.
std::optional<QrMatrix> encodeQr(const QString &text);

// A QR code on a white rounded square with a 12 px margin: finder patterns in the finder colour,
// the other modules in the module colour, and the logo badge over the centre, which level Q
// keeps readable. Draws nothing but the square when the text does not fit a code.
class QrCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(QColor finderColor READ finderColor WRITE setFinderColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor moduleColor READ moduleColor WRITE setModuleColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor badgeColor READ badgeColor WRITE setBadgeColor NOTIFY colorsChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY dataChanged)
public:
    static constexpr qreal margin = 12;
    static constexpr qreal cornerRadius = 16;
    static constexpr qreal badgeSide = 44;

    explicit QrCode(QQuickItem *parent = nullptr);

    QString data() const { return m_data; }
    void setData(const QString &data);
    QColor finderColor() const { return m_finder; }
    void setFinderColor(const QColor &color);
    QColor moduleColor() const { return m_module; }
    void setModuleColor(const QColor &color);
    QColor badgeColor() const { return m_badge; }
    void setBadgeColor(const QColor &color);
    bool valid() const { return m_matrix.has_value(); }

    void paint(QPainter *painter) override;

signals:
    void dataChanged();
    void colorsChanged();

private:
    QString m_data;
    std::optional<QrMatrix> m_matrix;
    QColor m_finder{0xFF293CA0};
    QColor m_module{0xFF1B1B1F};
    QColor m_badge{0xFF293CA0};
};

} // namespace wendrake
