#pragma once

#include <QString>
#include <QVariantMap>

namespace wendrake {

// The catalogue of one locale.
class Translations {
public:
    // Flat lookup by dotted key ("errors.singbox.invalidConfig"), English fallback per key.
    QString text(const QString &key, const QVariantMap &params = {}) const;
};

}  // namespace wendrake
