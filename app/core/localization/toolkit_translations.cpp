/*
 * Installs Qt's own translation catalogue for the app's locale into QCoreApplication, with at most
 * one translator installed per ToolkitTranslations. Each apply removes the previous translator
 * first, so English or a failed load leaves Qt's built-in English texts; the destructor removes
 * whatever is still installed. The catalogue directory is a process-wide setting that all
 * instances share.
 */
#include "core/localization/toolkit_translations.h"

#include "core/logger/logger.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace wendrake {

namespace {

QString &toolkitDirectoryOverride()
{
    // Empty means no override, so directory() falls back to Qt's installed translations path.
    static QString dir;
    return dir;
}

} // namespace

ToolkitTranslations::ToolkitTranslations() = default;

ToolkitTranslations::~ToolkitTranslations()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QString ToolkitTranslations::directory()
{
    return toolkitDirectoryOverride().isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : toolkitDirectoryOverride();
}

void ToolkitTranslations::setDirectory(const QString &directory)
{
    toolkitDirectoryOverride() = directory;
}

bool ToolkitTranslations::apply(AppLocale locale)
{
    // Removed before the next one is loaded, so switching to a locale Qt lacks does not leave the
    // previous language's texts installed.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    if (locale == AppLocale::en)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // "qt_pt_BR" falls back to "qt_pt"; QLocale-based loading would also try the system's languages.
    const QString base = QStringLiteral("qt_");
    const QString full = base + toolkitLocaleName(locale);
    if (!translator->load(full, directory())) {
        appLogger(QStringLiteral("Translations"))
            .debug(QStringLiteral("qt has no texts for [%1], its components stay english").arg(name(locale)));
        return false;
    }
    // Installed only after a successful load; the translator stays owned here, because the
    // application holds only a pointer to it.
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    return true;
}

} // namespace wendrake
