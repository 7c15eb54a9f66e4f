/*
 * Builds a Translations for a locale by reading that locale's JSON catalogue on a worker thread
 * and caching the parsed data per file path for the process. English needs no file. A failed read
 * or parse still yields a catalogue whose empty data answers every key in English. The worker only
 * reads and parses; the cache is touched before and after the await, until clearLoadedCatalogues
 * empties it.
 */
#include "core/localization/translations_loader.h"

#include "core/localization/catalogue.h"
#include "core/logger/logger.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {

namespace {

Logger &loaderLog()
{
    return appLogger(QStringLiteral("Translations"));
}

QString &catalogueDirectoryOverride()
{
    static QString dir;
    return dir;
}

QHash<QString, std::shared_ptr<const l10n::CatalogueData>> &loaded()
{
    static QHash<QString, std::shared_ptr<const l10n::CatalogueData>> units;
    return units;
}

struct Unit {
    std::shared_ptr<const l10n::CatalogueData> data;
    std::vector<l10n::CatalogueIssue> issues;
    QString readError;
};

Unit readUnit(const QString &path, const QString &expectedLocale)
{
    QFile file(path);
    // A file that cannot be opened returns no data and Qt's error text; parse issues come back
    // separately from the data.
    if (!file.open(QIODevice::ReadOnly))
        return {nullptr, {}, file.errorString()};
    auto parsed = l10n::parseLocale(file.readAll(), l10n::englishSchema(), l10n::englishTexts(), expectedLocale);
    return {std::move(parsed.data), std::move(parsed.issues), {}};
}

} // namespace

QString catalogueDirectory()
{
    // The default is the embedded resource directory; a directory set through
    // setCatalogueDirectory replaces it.
    return catalogueDirectoryOverride().isEmpty() ? QStringLiteral(":/i18n") : catalogueDirectoryOverride();
}

void setCatalogueDirectory(const QString &directory)
{
    catalogueDirectoryOverride() = directory;
}

QString catalogueFileName(AppLocale locale)
{
    // The file name follows toolkitLocaleName, so a locale whose toolkit name is "pt_BR" reads
    // "pt_BR.json".
    return toolkitLocaleName(locale) + QStringLiteral(".json");
}

void clearLoadedCatalogues()
{
    loaded().clear();
}

QCoro::Task<std::shared_ptr<const Translations>> build(AppLocale locale)
{
    if (locale == AppLocale::en)
        co_return std::make_shared<const Translations>();
    const QString path = QDir(catalogueDirectory()).filePath(catalogueFileName(locale));
    // A cached path is served without reading the file again; each call makes a new Translations,
    // but all of them share the parsed data.
    if (auto unit = loaded().value(path))
        co_return std::make_shared<const Translations>(locale, std::move(unit));

    // English is read here, once, so the worker only reads it.
    l10n::englishTexts();
    const QString expected = toolkitLocaleName(locale);
    // readUnit runs on Qt's global thread pool, with the path and the expected locale copied into
    // the task.
    Unit unit = co_await QtConcurrent::run(readUnit, path, expected);

    // Checked again after the await, because another build of the same path may have filled the
    // cache meanwhile; the first stored data is kept, so every catalogue for the path shares one
    // copy.
    if (auto earlier = loaded().value(path)) // a build that started at the same time came first
        co_return std::make_shared<const Translations>(locale, std::move(earlier));
    if (!unit.readError.isEmpty())
        loaderLog().warning(
            QStringLiteral("no catalogue for [%1], english is used [%2]: %3").arg(name(locale), path, unit.readError));
    for (const auto &issue : unit.issues)
        loaderLog().warning(QStringLiteral("catalogue [%1]: %2").arg(name(locale), l10n::describe(issue)));
    // A failed read is cached as empty data too, so later builds use English without retrying or
    // warning again.
    auto data = unit.data ? unit.data : std::make_shared<const l10n::CatalogueData>();
    loaded().insert(path, data);
    co_return std::make_shared<const Translations>(locale, std::move(data));
}

} // namespace wendrake
