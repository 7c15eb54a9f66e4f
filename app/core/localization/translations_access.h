#pragma once

#include "core/localization/translations.h"

#include <initializer_list>

namespace wendrake {

// What the generated typed nodes call: texts by their index in English key order.
struct TranslationsAccess {
    static QString text(const Translations *t, int index, std::initializer_list<QVariant> args = {});
    static RichText rich(const Translations *t, int index);
    static QStringList list(const Translations *t, int first, int count);
    static TextMap map(const Translations *t, int first, int count, int prefixLength);
};

} // namespace wendrake
