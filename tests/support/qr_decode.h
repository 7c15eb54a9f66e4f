#pragma once

// QR codes read back from a picture by a decoder (libzbar), as a camera would see them.

#include <QImage>
#include <QStringList>

#include <zbar.h>

namespace wendrake::test {

// Every code the decoder finds in the picture enlarged `factor` times.
inline QStringList decodeAt(const QImage &picture, int factor)
{
    using namespace zbar;
    const QImage gray = picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    for (int y = 0; y < gray.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_t *image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(gray.width()), unsigned(gray.height()));
    zbar_image_set_data(image, pixels.constData(), unsigned(pixels.size()), nullptr);
    zbar_scan_image(scanner, image);
    QStringList out;
    for (const zbar_symbol_t *s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
        out << QString::fromUtf8(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return out;
}

// Every code the decoder finds in the picture, as a camera sees it: several pixels per module, and
// a second look from nearer when the first finds nothing. With the badge over the centre of a code
// of 45 modules and more (its middle alignment pattern hidden), the decoder misses some codes at
// one size that it reads at another: at 3, 4 and 5 times one random link in 30 went unread, with
// 7 and 8 as well one in 150.
inline QStringList decode(const QImage &picture)
{
    for (const int factor : {3, 5, 4, 7, 8}) {
        if (QStringList found = decodeAt(picture, factor); !found.isEmpty())
            return found;
    }
    return {};
}

} // namespace wendrake::test
