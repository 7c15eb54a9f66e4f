#pragma once

#include "core/localization/app_locale.h"
#include "core/localization/translations.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace wendrake {

// Where the locale files are read: the embedded ":/i18n" unless a directory was set.
QString catalogueDirectory();
void setCatalogueDirectory(const QString &directory);
// "de.json", "pt_BR.json".
QString catalogueFileName(AppLocale locale);

// The catalogue of `locale`. English is at hand; another locale's file is read and checked off the
// event loop the first time, and kept for later builds. A missing or faulty file never fails the build:
// each fault is logged once and English answers where the file does not.
QCoro::Task<std::shared_ptr<const Translations>> build(AppLocale locale);

// Forgets the files read so far (tests).
void clearLoadedCatalogues();

} // namespace wendrake
