/*
 * Checks, mostly with tables of inputs and results, how numbers pass between text, doubles and
 * integers of limited range. Text becomes a double by its leading number, and a double becomes
 * text with a fixed number of decimals; one test sends values through both. The two directions out
 * of a double break ties differently: text rounds halves away from zero, while the integer
 * conversions round halves to even and then give no value if the result is out of range.
 */
#include "platform/vbnum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(LeadingNumber, ReadsTheLeadingNumberAsValDoes)
{
    struct Case { const char* text; double value; };
    // Reading stops at the first character that cannot continue the number, and what came before
    // counts. "2E+2x" gives 200, "1 e 2" loses its blanks and gives 100, and "--5" gives 0 because
    // the second sign ends the number before a digit.
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"  42", 42},
        {"\t\n7", 7},
        {"-5", -5},
        {"+5", 5},
        {"- 5", -5},          // blanks are skipped wherever they stand
        {"1 2 3", 123},
        {"1 . 5", 1.5},
        {"--5", 0},
        {"+-5", 0},
        {"-", 0},
        {".", 0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"1.2.3", 1.2},
        {"1,5", 1},           // a comma is never a decimal point
        {"3.14159", 3.14159},
        {"1e3", 1000},
        {"1.5E3", 1500},
        {"1.5D3", 1500},
        {"2e-3", 0.002},
        {"2E+2x", 200},
        {"1e", 1},            // an exponent without digits is not part of the number
        {"1e+", 1},
        {"1ex", 1},
        {"1 e 2", 100},
        {"e5", 0},
        {"1e400", 0},         // beyond a double
        {"1e-400", 0},        // too small to hold
        {"-0", 0},
        {"0012.50", 12.5},
        {"\r5", 0},           // a carriage return is not a blank
        {"５", 0},            // full-width digits are not digits here
        {"&H10", 0},
        {"65535", 65535},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    // The texts are decoded as UTF-8 because one row holds a character outside ASCII.
    for (const Case& c : cases) {
        const double got = leadingNumber(QString::fromUtf8(c.text));
        EXPECT_EQ(got, c.value) << '"' << c.text << '"';
        // Minus zero compares equal to 0, so the check above cannot tell them apart; the sign bit
        // can, which matters for the "-0" row.
        EXPECT_FALSE(std::signbit(got) && got == 0) << '"' << c.text << "\" gave -0";
    }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    struct Case { double value; double rounded; };
    // Some rows rule out rounding by adding 0.5 and taking the floor: 0.49999999999999994 + 0.5
    // becomes exactly 1 in a double, where 0 is right. 4503599627370497 has no fraction left to
    // round and must come back unchanged, although adding 0.5 would move it to the next even
    // number.
    const Case cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, -0.0}, {-1.5, -2}, {-2.5, -2},
        {2.4999999999999996, 2}, {2.5000000000000004, 3}, {0.49999999999999994, 0},
        {1.2, 1}, {1.7, 2}, {-1.7, -2}, {0, 0}, {4503599627370497.0, 4503599627370497.0},
        {1e300, 1e300}, {32767.5, 32768}, {65534.5, 65534},
    };
    // The comparison takes -0.0 and 0 as equal, so the sign of the result for -0.5 is not checked.
    for (const Case& c : cases)
        EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
    // NaN is unequal even to itself, so EXPECT_EQ could not pass here.
    EXPECT_TRUE(std::isnan(roundHalfEven(kNaN)));
    EXPECT_EQ(roundHalfEven(-kInf), -kInf);
}

TEST(RoundHalfAway, HalvesGoAwayFromZero)
{
    struct Case { double value; double rounded; };
    // The ties differ from the half-even table: 2.5 gives 3 instead of 2, and -2.5 gives -3
    // instead of -2. Values just below a half must still go down.
    const Case cases[] = {
        {0.5, 1}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {0.49999999999999994, 0},
        {2.4999999999999996, 2}, {1.2, 1}, {-1.2, -1}, {0, 0}, {1e300, 1e300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundHalfAway(c.value), c.rounded) << c.value;
    EXPECT_EQ(roundHalfAway(kInf), kInf);
}

TEST(FormatFixed, RoundsTheDecimalTextHalfAwayAndNeverPrintsMinusZero)
{
    struct Case { double value; int decimals; const char* text; };
    // Rounding works on the value's decimal text of up to 15 significant digits, not on its binary
    // value: 0.15 is stored slightly below the half, but its text is a half, so one decimal gives
    // 0.2. The sign is settled after rounding, so -0.04 gives "0.0" while -0.05 gives "-0.1". A
    // carry may add a digit, as 9.9995 becomes "10.000", and a decimal count of -1 acts like 0.
    const Case cases[] = {
        {0, 0, "0"},
        {0, 1, "0.0"},
        {0, 3, "0.000"},
        {-0.0, 3, "0.000"},
        {2.5, 0, "3"},
        {3.5, 0, "4"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {0.4, 0, "0"},
        {-0.4, 0, "0"},
        {-0.5, 0, "-1"},
        {0.05, 1, "0.1"},
        {0.15, 1, "0.2"},     // binary value just below the half; its text is a half
        {0.25, 1, "0.3"},
        {-0.05, 1, "-0.1"},
        {-0.04, 1, "0.0"},
        {-0.0004, 3, "0.000"},
        {-0.0005, 3, "-0.001"},
        {0.0005, 3, "0.001"},
        {0.00049999, 3, "0.000"},
        {2.675, 2, "2.68"},
        {1.005, 2, "1.01"},
        {1.0049999999999999, 2, "1.01"},  // the same double as 1.005
        {1.0049, 2, "1.00"},
        {0.1 + 0.2, 3, "0.300"},
        {9.9995, 3, "10.000"},
        {99.95, 1, "100.0"},
        {999.5, 0, "1000"},
        {-999.5, 0, "-1000"},
        {123.456, 1, "123.5"},
        {123.456, 3, "123.456"},
        {123.456, 0, "123"},
        {1234567.891, 3, "1234567.891"},
        {100, 0, "100"},
        {100, 3, "100.000"},
        {1e-20, 3, "0.000"},
        {4e-4, 3, "0.000"},
        {5e-4, 3, "0.001"},
        {1e20, 0, "100000000000000000000"},
        {1e20, 1, "100000000000000000000.0"},
        {123456789012345678.0, 0, "123456789012346000"},  // 15 significant digits
        {0.123456789, 5, "0.12346"},
        {7, -1, "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFixed(c.value, c.decimals), QString::fromLatin1(c.text))
            << c.value << " with " << c.decimals << " decimals";

    // The ties show that these shorthands round as formatFixed does: half to even would give 12
    // and 12.2 for the first two.
    EXPECT_EQ(format0(12.5), QStringLiteral("13"));
    EXPECT_EQ(format1(12.25), QStringLiteral("12.3"));
    EXPECT_EQ(format3(-12.0005), QStringLiteral("-12.001"));
    // Values that are not finite become words, without decimals whatever count is asked for.
    EXPECT_EQ(formatFixed(kNaN, 3), QStringLiteral("nan"));
    EXPECT_EQ(formatFixed(kInf, 3), QStringLiteral("inf"));
    EXPECT_EQ(formatFixed(-kInf, 0), QStringLiteral("-inf"));
}

TEST(FormatFixed, ReadsBackThroughLeadingNumber)
{
    // These values have at most three decimals, so formatting loses nothing and exact equality can
    // be asked for; 1234.125 becomes "1234.125" and reads back the same.
    for (double v : {0.0, 1.0, -1.5, 3.25, 1234.125, -0.001, 65535.0})
        EXPECT_EQ(leadingNumber(formatFixed(v, 3)), v) << v;
}

TEST(RangeCheckedConversions, RoundHalfEvenThenCheckTheRange)
{
    struct Case { double value; std::int64_t min, max; std::optional<std::int64_t> result; };
    // Rounding comes before the range check, and the order shows at the edges: 10.5 lies above the
    // maximum of 10 but rounds to 10 and is accepted, while 11.5 rounds to 12 and is refused
    // against 11.
    const Case cases[] = {
        {2.5, 0, 10, 2},
        {3.5, 0, 10, 4},
        {10.4, 0, 10, 10},
        {10.5, 0, 10, 10},   // half to even: 10
        {11.5, 0, 11, std::nullopt},  // 12
        {-0.5, 0, 10, 0},
        {-0.6, 0, 10, std::nullopt},
        {kNaN, 0, 10, std::nullopt},
        {kInf, 0, 10, std::nullopt},
        {-kInf, -10, 10, std::nullopt},
        {9.3e18, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {9223372036854775808.0, 0, std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min(), 0, std::numeric_limits<std::int64_t>::min()},
    };
    // The largest 64-bit integer has no exact double and turns into 9223372036854775808.0 when
    // converted. A check of value <= max done in doubles would let that number through and the
    // cast would overflow, so it must be refused. The minimum is exact and is accepted.
    for (const Case& c : cases)
        EXPECT_EQ(roundToInt(c.value, c.min, c.max), c.result) << c.value;
}

TEST(RangeCheckedConversions, EachTypeKeepsItsRange)
{
    EXPECT_EQ(toU8(255.4), std::optional<std::uint8_t>(255));
    // 255.5 ties to the even 256 and falls out of range, while 254.5 ties to 254 and stays in.
    EXPECT_EQ(toU8(255.5), std::nullopt);
    EXPECT_EQ(toU8(254.5), std::optional<std::uint8_t>(254));
    EXPECT_EQ(toU8(-0.5), std::optional<std::uint8_t>(0));
    EXPECT_EQ(toU8(-1), std::nullopt);

    EXPECT_EQ(toI16(-32768), std::optional<std::int16_t>(-32768));
    // The two ends differ under half to even: -32768.5 goes to -32768 and fits, but 32767.5 goes
    // to 32768 and does not.
    EXPECT_EQ(toI16(-32768.5), std::optional<std::int16_t>(-32768));
    EXPECT_EQ(toI16(-32769), std::nullopt);
    EXPECT_EQ(toI16(32767.5), std::nullopt);

    EXPECT_EQ(toU16(65535), std::optional<std::uint16_t>(65535));
    EXPECT_EQ(toU16(65536), std::nullopt);
    EXPECT_EQ(toU16(-1), std::nullopt);

    EXPECT_EQ(toI32(2147483647.0), std::optional<std::int32_t>(2147483647));
    EXPECT_EQ(toI32(2147483647.5), std::nullopt);
    EXPECT_EQ(toI32(-2147483648.0), std::optional<std::int32_t>(std::numeric_limits<std::int32_t>::min()));
    EXPECT_EQ(toI32(-2147483649.0), std::nullopt);

    // The result travels in a 32-bit type that could hold more, so the 24-bit limit of 16777215
    // needs a check of its own.
    EXPECT_EQ(toU24(16777215), std::optional<std::uint32_t>(16777215u));
    EXPECT_EQ(toU24(16777216), std::nullopt);

    EXPECT_EQ(toU32(4294967295.0), std::optional<std::uint32_t>(4294967295u));
    EXPECT_EQ(toU32(4294967296.0), std::nullopt);
    // Comparisons with NaN are false, so a check written as "below min or above max" would not
    // catch it.
    EXPECT_EQ(toU32(kNaN), std::nullopt);
}
