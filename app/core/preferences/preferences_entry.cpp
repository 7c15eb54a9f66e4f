/*
 * Implements the non-template parts of the preference entry: its logging, type names for log
 * lines, text for real numbers, and loading each stored kind out of a PreferenceValue. Each load
 * checks which kind the variant holds. When the kind differs, it returns an error text naming both
 * the held kind and the expected one.
 */
#include "core/preferences/preferences_entry.h"

#include "core/logger/logger.h"
#include "core/utils/portable.h"

#include <QLocale>

#include <limits>

namespace wendrake::preferences_detail {

namespace {

Logger &loggy()
{
    return infraLogger(QStringLiteral("PreferencesEntry"));
}

// Picks the article from the first letter alone: "integer" gives "an integer" and "text" gives "a
// text".
QString withArticle(const QString &kind)
{
    return (kind.startsWith(u'i') ? QStringLiteral("an ") : QStringLiteral("a ")) + kind;
}

QString wrongKind(const PreferenceValue &stored, const char *expected)
{
    return QStringLiteral("the stored value is %1, not %2")
        .arg(withArticle(preferenceKindName(stored)), withArticle(QLatin1String(expected)));
}

} // namespace

void warn(const QString &message)
{
    loggy().warning(message);
}

void debug(const QString &message)
{
    loggy().debug(message);
}

// Removes every "wendrake::" from the demangled name, so std::optional<wendrake::Region> becomes
// std::optional<Region>.
QString demangledTypeName(const char *mangled)
{
    QString name = demangledName(mangled);
    name.remove(QStringLiteral("wendrake::"));
    return name;
}

QString realText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString hiddenErrorText()
{
    return QStringLiteral("the stored value of a secret preference could not be read");
}

std::expected<QString, QString> Kind<QString>::load(const PreferenceValue &v)
{
    if (const auto *text = std::get_if<QString>(&v))
        return *text;
    return std::unexpected(wrongKind(v, "text"));
}

std::expected<bool, QString> Kind<bool>::load(const PreferenceValue &v)
{
    if (const auto *flag = std::get_if<bool>(&v))
        return *flag;
    return std::unexpected(wrongKind(v, "boolean"));
}

std::expected<qint64, QString> Kind<qint64>::load(const PreferenceValue &v)
{
    if (const auto *number = std::get_if<qint64>(&v))
        return *number;
    return std::unexpected(wrongKind(v, "integer"));
}

// Loads through the 64-bit kind, then refuses any number outside int range, such as 3000000000.
std::expected<int, QString> Kind<int>::load(const PreferenceValue &v)
{
    const auto number = Kind<qint64>::load(v);
    if (!number)
        return std::unexpected(number.error());
    if (*number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::unexpected(QStringLiteral("the stored integer is out of range"));
    return int(*number);
}

std::expected<double, QString> Kind<double>::load(const PreferenceValue &v)
{
    if (const auto *real = std::get_if<double>(&v))
        return *real;
    return std::unexpected(wrongKind(v, "real number"));
}

// Accepts either a stored list or a text. An empty text gives an empty list rather than a list
// holding one empty text, and "a;b" gives two elements.
std::expected<QStringList, QString> Kind<QStringList>::load(const PreferenceValue &v)
{
    if (const auto *list = std::get_if<QStringList>(&v))
        return *list;
    const auto *text = std::get_if<QString>(&v);
    if (!text)
        return std::unexpected(wrongKind(v, "text"));
    if (text->isEmpty())
        return QStringList();
    return text->split(u';');
}

} // namespace wendrake::preferences_detail
