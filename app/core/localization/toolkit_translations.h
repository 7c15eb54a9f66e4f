#pragma once

#include "core/localization/app_locale.h"

#include <QString>
#include <QTranslator>

#include <memory>

namespace wendrake {

// Qt's own component texts (standard dialogs, text-field menus) in the chosen locale where Qt ships a
// catalogue for it; where it does not, Qt's built-in English texts stay, so no locale fails.
class ToolkitTranslations {
public:
    ToolkitTranslations();
    ~ToolkitTranslations();

    // Installs Qt's catalogue for `locale` in the application in place of the previous one.
    // False when Qt has none for it: its components then speak English.
    bool apply(AppLocale locale);
    bool installed() const { return m_translator != nullptr; }

    // Where Qt's catalogues lie ("qt_de.qm", ...); a directory may be set for tests.
    static QString directory();
    static void setDirectory(const QString &directory);

private:
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace wendrake
