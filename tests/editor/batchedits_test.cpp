// The batch edits' pure rules: the range preparation and the numbering of sample numbers.
#include "editor/batchedits.h"

#include <gtest/gtest.h>

#include <map>

using editor::batch::Range;

namespace {

// Builds an active range directly, without prepareRange, so the numbering tests can pass reversed
// or odd-sized ranges as they are.
Range range(int begin, int end)
{
    Range r;
    r.act = true;
    r.begin = begin;
    r.end = end;
    return r;
}

} // namespace

// Each end is held to 1..total on its own and the two are never swapped: with 5 channels, "9" to
// "2" becomes 5 to 2.
TEST(BatchRange, BoxesAreHeldToTheUnitsChannels)
{
    struct Row {
        int total;
        const char* begin;
        const char* end;
        bool act;
        const char* beginAfter;
        const char* endAfter;
        int b, e;
    };
    const Row rows[] = {
        {16, "1", "64", true, "1", "16", 1, 16},      // above the unit's channels
        {64, "5", "3", true, "5", "3", 5, 3},         // reversed: kept, nothing to change
        {0, "1", "64", false, "1", "64", 0, 0},       // a unit not identified: nothing at all
        {16, "0", "20", true, "1", "16", 1, 16},      // below 1 and above the total
        {12, "", "x", true, "1", "1", 1, 1},          // no number reads 0
        {64, "40", "64", true, "40", "64", 40, 64},   // within: untouched
        {5, "9", "2", true, "5", "2", 5, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.total << " " << row.begin << "-" << row.end);
        const Range r = editor::batch::prepareRange(row.total, QString::fromUtf8(row.begin), QString::fromUtf8(row.end));
        EXPECT_EQ(r.act, row.act);
        EXPECT_EQ(r.beginText, QString::fromUtf8(row.beginAfter));
        EXPECT_EQ(r.endText, QString::fromUtf8(row.endAfter));
        // An inactive range leaves the numeric ends unspecified here; only its texts are checked,
        // and they must be unchanged.
        if (row.act) {
            EXPECT_EQ(r.begin, row.b);
            EXPECT_EQ(r.end, row.e);
        }
    }
}

// Plain numbering counts up the trailing digits of the first channel's text, while pairs give two
// neighbouring channels the same number.
TEST(BatchNumbering, PlainAndLoessPairs)
{
    enum Mode { Plain, Pairs };
    // `before` and `after` are keyed by one-based channel; channels missing from `before` start
    // with an empty text.
    struct Row {
        const char* what;
        Mode mode;
        int b, e;
        std::map<int, QString> before;
        std::map<int, QString> after;  // channels not named keep their text
    };
    // 25 digits exceed a 64-bit integer, so these rows fail if the tail is converted to one
    // instead of being counted up digit by digit or in a wider form.
    const QString tail25 = QStringLiteral("1234567890123456789012345");
    // A marked channel repeats the number before it behind a "$" and does not use up a number: A1,
    // A2, $A2, A3. The one after it counts on from there. Two marks in a row differ: after B1 come
    // $B1, then $B2, then B3. Pairs start on an odd channel and end on an even one, so 2-3 becomes
    // 1-4 and takes its text from channel 1, and 61-63 also writes channel 64.
    const std::vector<Row> rows = {
        {"digits after a dash", Plain, 1, 5, {{1, "ZK1-08"}, {6, "keep"}},
         {{1, "ZK1-08"}, {2, "ZK1-09"}, {3, "ZK1-10"}, {4, "ZK1-11"}, {5, "ZK1-12"}, {6, "keep"}}},
        {"a plain number", Plain, 1, 4, {{1, "7"}}, {{2, "8"}, {3, "9"}, {4, "10"}}},
        {"leading zeros keep the width", Plain, 1, 4, {{1, "007"}}, {{2, "008"}, {3, "009"}, {4, "010"}}},
        {"no digits", Plain, 1, 3, {{1, "T"}}, {{1, "T"}, {2, "T1"}, {3, "T2"}}},
        {"a marked channel takes the number before it", Plain, 1, 4, {{1, "A1"}, {3, "$x"}},
         {{2, "A2"}, {3, "$A2"}, {4, "A3"}}},
        {"two marked in a row", Plain, 1, 4, {{1, "B1"}, {2, "$"}, {3, "$y"}}, {{2, "$B1"}, {3, "$B2"}, {4, "B3"}}},
        {"a marked first channel loses its marker in the others", Plain, 2, 4, {{2, "$C5"}},
         {{2, "$C5"}, {3, "C6"}, {4, "C7"}}},
        {"a prefix that is only the marker", Plain, 1, 3, {{1, "$"}}, {{1, "$"}, {2, "1"}, {3, "2"}}},
        {"a Chinese character splits like any non-digit", Plain, 1, 3, {{1, "土样3号5"}},
         {{2, "土样3号6"}, {3, "土样3号7"}}},
        {"a blank splits too", Plain, 1, 2, {{1, "S 9"}}, {{2, "S 10"}}},
        {"0099 counts up to 0100", Plain, 1, 2, {{1, "N0099"}}, {{2, "N0100"}}},
        {"99 counts up to 100", Plain, 1, 2, {{1, "99"}}, {{2, "100"}}},
        {"a tail of 25 digits", Plain, 1, 3, {{1, "X" + tail25}},
         {{2, "X1234567890123456789012346"}, {3, "X1234567890123456789012347"}}},
        {"25 nines carry into a new digit", Plain, 1, 2, {{1, QString(25, QLatin1Char('9'))}},
         {{2, "1" + QString(25, QLatin1Char('0'))}}},
        {"reversed range changes nothing", Plain, 5, 3, {{3, "a"}, {4, "b"}, {5, "c1"}}, {{3, "a"}, {4, "b"}, {5, "c1"}}},
        {"pairs from H5", Pairs, 1, 6, {{1, "H5"}, {7, "keep"}},
         {{1, "H5"}, {2, "H5"}, {3, "H6"}, {4, "H6"}, {5, "H7"}, {6, "H7"}, {7, "keep"}}},
        {"pairs widen 2-3 to 1-4", Pairs, 2, 3, {{1, "P3"}, {2, "zz"}, {3, "yy"}, {4, "ww"}, {5, "keep"}},
         {{1, "P3"}, {2, "P3"}, {3, "P4"}, {4, "P4"}, {5, "keep"}}},
        {"pairs drop every marker", Pairs, 1, 4, {{1, "$$Q1"}, {3, "$m"}}, {{1, "Q1"}, {2, "Q1"}, {3, "Q2"}, {4, "Q2"}}},
        {"the last pair may end above the range", Pairs, 61, 63, {{61, "E09"}},
         {{61, "E09"}, {62, "E09"}, {63, "E10"}, {64, "E10"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        params::Column<QString, params::kChannels> tybh;
        for (const auto& [channel, text] : row.before)
            tybh[static_cast<std::size_t>(channel - 1)] = text;
        // Copied before the numbering runs, so each channel that `after` does not name is expected
        // to keep its starting text.
        params::Column<QString, params::kChannels> expected = tybh;
        for (const auto& [channel, text] : row.after)
            expected[static_cast<std::size_t>(channel - 1)] = text;
        if (row.mode == Plain)
            editor::batch::numberPlain(tybh, range(row.b, row.e));
        else
            editor::batch::numberPairs(tybh, range(row.b, row.e));
        // Compares all channels, not just the range, so a write outside it is caught; for a range
        // widened to pairs, the extra channels are named in `after`.
        for (int k = 1; k <= params::kChannels; ++k)
            EXPECT_EQ(tybh[static_cast<std::size_t>(k - 1)], expected[static_cast<std::size_t>(k - 1)]) << "channel " << k;
    }
}
