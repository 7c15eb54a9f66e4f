/*
 * Tests ByteFormatter and DateTimeFormatter against fixed locales, so expected strings do not
 * depend on the machine's settings. Sizes use binary units in steps of 1024 with trailing zeros
 * dropped, and the date test pins one date and time across several locales.
 */
#include "utils/byte_formatter.h"
#include "utils/date_time_formatter.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace wendrake;

namespace {
// Binary multiples: 1 KiB is 1024 bytes, so GiB is 1024 to the third power bytes.
constexpr double KiB = 1024.0;
constexpr double MiB = KiB * 1024;
constexpr double GiB = MiB * 1024;
} // namespace

TEST(ByteFormatter, SizeTable)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Each row pairs a byte count with its text; for example 1234567 / 1048576 is about 1.177 and
    // shows as 1.18MiB, while MiB - 1 is 1023.999 KiB, which rounds to 1024 but stays in KiB
    // rather than moving up to MiB.
    struct Case {
        double bytes;
        const char *expected;
    } cases[] = {
        {0, "0B"},
        {0.5, "0.5B"},
        {1, "1B"},
        {1000, "1000B"}, // no group separator
        {1023, "1023B"},
        {1024, "1KiB"},
        {1536, "1.5KiB"},
        {1234567, "1.18MiB"},
        {MiB - 1, "1024KiB"}, // 1023.999 rounds up within its unit
        {1.5 * GiB, "1.5GiB"},
        {2 * GiB * 1024 * 1024 * 1024, "2EiB"},
        {GiB * GiB * GiB, "1024YiB"}, // no unit above YiB
        {-1536, "-1.5KiB"},
    };
    // Streaming c.bytes into the failure message names the row that failed.
    for (const auto &c : cases)
        EXPECT_EQ(ByteFormatter::size(c.bytes, en), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(ByteFormatter, OtherFormsAndLocales)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // speed is the size form with /s appended.
    EXPECT_EQ(ByteFormatter::speed(1.5 * MiB, en), QStringLiteral("1.5MiB/s"));
    EXPECT_EQ(ByteFormatter::speed(0, en), QStringLiteral("0B/s"));
    EXPECT_EQ(ByteFormatter::sizeGB(1.5 * GiB, en), QStringLiteral("1.5GiB"));
    // sizeGB keeps GiB as its unit: 1 MiB is about 0.001 GiB and rounds to 0GiB, and 3000 GiB is
    // not moved up to TiB.
    EXPECT_EQ(ByteFormatter::sizeGB(MiB, en), QStringLiteral("0GiB"));
    EXPECT_EQ(ByteFormatter::sizeGB(3000 * GiB, en), QStringLiteral("3000GiB"));
    // sizeOf joins two sizes with a spaced slash.
    EXPECT_EQ(ByteFormatter::sizeOf(1.25 * GiB, 10 * GiB, en), QStringLiteral("1.25GiB / 10GiB"));

    EXPECT_EQ(ByteFormatter::size(1536, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1,5KiB"));
    // The locale supplies both the digits and the decimal separator.
    EXPECT_EQ(ByteFormatter::size(1536, QLocale(QLocale::Persian, QLocale::Iran)), u"۱٫۵KiB"_qs);
    // Without a locale, the default one.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ByteFormatter::size(1536), QStringLiteral("1,5KiB"));
    QLocale::setDefault(before);
}

TEST(DateTimeFormatter, Locales)
{
    // One fixed time with non-zero seconds shows that every listed locale drops the seconds and
    // uses a 24-hour clock.
    const QDateTime when(QDate(2024, 1, 5), QTime(14, 7, 59));
    struct Case {
        QLocale locale;
        QString expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Jan 5, 2024 14:07"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "5 Jan 2024 14:07"},
        {QLocale(QLocale::German, QLocale::Germany), "5. Jan. 2024 14:07"},
        {QLocale(QLocale::Russian, QLocale::Russia), u"5 янв. 2024 г. 14:07"_qs},
        {QLocale(QLocale::Chinese, QLocale::China), u"2024年1月5日 14:07"_qs},
        {QLocale(QLocale::Turkish, QLocale::Turkey), "5 Oca 2024 14:07"},
        {QLocale(QLocale::Azerbaijani, QLocale::Azerbaijan), "5 yan 2024 14:07"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateTimeFormatter::format(when, c.locale), c.expected) << c.locale.name().toStdString();
}
