/*
 * Tests OptionalRange, a pair of optional 64-bit bounds written as "N" or "N-M", and the converter
 * that stores intervals as whole seconds. parse returns the range or an error message, tryParse
 * gives the same result as an optional, and format must write any accepted text back unchanged.
 * The converter truncates toward zero when writing and refuses second counts whose microsecond
 * value would not fit in int64.
 */
#include "core/model/interval_in_seconds_converter.h"
#include "core/model/optional_range.h"

#include <gtest/gtest.h>

#include <limits>

using namespace wendrake;

namespace {

// One table row: input text, whether empty text is allowed, and either the expected bounds or the
// expected error message.
struct ParseCase {
    const char *text;
    bool allowEmpty;
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
    const char *error; // null when the parse succeeds
};

TEST(OptionalRange, ParseTable)
{
    // The order of bounds is not checked, but signs, spaces, three parts and a missing side all
    // fail. No bound can be negative, since -5 fails just like 5-. int64 max is the largest number
    // that parses; one more fails.
    const ParseCase cases[] = {
        {"", true, std::nullopt, std::nullopt, nullptr},
        {"", false, {}, {}, "Invalid number in range: "},
        {"7", false, 7, std::nullopt, nullptr},
        {"5-10", false, 5, 10, nullptr},
        {"10-5", false, 10, 5, nullptr}, // no order is enforced
        {"0-0", false, 0, 0, nullptr},
        {"5-", true, {}, {}, "Invalid number in range: 5-"},
        {"-5", true, {}, {}, "Invalid number in range: -5"},
        {"-", true, {}, {}, "Invalid number in range: -"},
        {"1-2-3", false, {}, {}, "Invalid range: 1-2-3"},
        {"a-3", false, {}, {}, "Invalid number in range: a-3"},
        {" 7", false, {}, {}, "Invalid number in range:  7"},
        {"+7", false, {}, {}, "Invalid number in range: +7"},
        {"9223372036854775807", false, std::numeric_limits<std::int64_t>::max(), std::nullopt, nullptr},
        {"9223372036854775808", false, {}, {}, "Invalid number in range: 9223372036854775808"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = OptionalRange::parse(QString::fromLatin1(c.text), c.allowEmpty);
        const auto tried = OptionalRange::tryParse(QString::fromLatin1(c.text), c.allowEmpty);
        // A failing row checks the exact message, which ends with the input text, and that
        // tryParse misses too.
        if (c.error) {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error().message, QString::fromLatin1(c.error));
            EXPECT_FALSE(tried.has_value());
        } else {
            // On failure the message is printed, so a rejected row shows why.
            ASSERT_TRUE(parsed.has_value()) << parsed.error().message.toStdString();
            EXPECT_EQ(*parsed, (OptionalRange{c.min, c.max}));
            EXPECT_EQ(tried, parsed.value());
            EXPECT_EQ(parsed->format(), QString::fromLatin1(c.text)); // every accepted text formats back
        }
    }
}

TEST(OptionalRange, OnlyMaxFormatsAsSingleNumberAndReadsBackAsMin)
{
    // A range with only max formats as a single number, which parse reads back as min. This shape
    // therefore does not survive a round trip.
    const OptionalRange onlyMax{std::nullopt, 10};
    EXPECT_EQ(onlyMax.format(), QStringLiteral("10"));
    EXPECT_EQ(OptionalRange::parse(onlyMax.format()).value(), (OptionalRange{10, std::nullopt}));
    // An empty range formats as empty text, which parse accepts only when allowEmpty is set.
    EXPECT_EQ(OptionalRange{}.format(), QString());
}

TEST(OptionalRange, EqualityHashAndTextForm)
{
    const OptionalRange a{5, 10};
    EXPECT_EQ(a, (OptionalRange{5, 10}));
    EXPECT_NE(a, (OptionalRange{5, std::nullopt}));
    // Equality compares each bound on its own, so which side is set matters.
    EXPECT_NE((OptionalRange{std::nullopt, 5}), (OptionalRange{5, std::nullopt}));
    EXPECT_EQ(std::hash<OptionalRange>{}(a), std::hash<OptionalRange>{}(OptionalRange{5, 10}));
    EXPECT_EQ(a.toString(), QStringLiteral("OptionalRange(min: 5, max: 10)"));
    EXPECT_EQ(OptionalRange{}.toString(), QStringLiteral("OptionalRange(min: null, max: null)"));
}

TEST(IntervalInSecondsConverter, TruncatesTowardZeroAndRejectsWhatDoesNotFit)
{
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    // 90900 ms writes as 90 and 599999 ms as 599: the fraction is dropped, never rounded up. -1500
    // ms gives -1, so truncation is toward zero, not downward.
    EXPECT_EQ(IntervalInSecondsConverter::toJson(milliseconds(90'900)), 90);
    EXPECT_EQ(IntervalInSecondsConverter::toJson(milliseconds(599'999)), 599);
    EXPECT_EQ(IntervalInSecondsConverter::toJson(milliseconds(-1'500)), -1);
    EXPECT_EQ(IntervalInSecondsConverter::fromJson(600).value(), std::chrono::seconds(600));

    // limit is the largest second count whose microsecond value fits in int64, so one more second
    // is refused. int64 min is refused for the same reason on the negative side.
    const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    EXPECT_EQ(IntervalInSecondsConverter::fromJson(limit).value(), microseconds(limit * 1'000'000));
    EXPECT_FALSE(IntervalInSecondsConverter::fromJson(limit + 1).has_value());
    EXPECT_FALSE(IntervalInSecondsConverter::fromJson(std::numeric_limits<std::int64_t>::min()).has_value());
}

} // namespace
