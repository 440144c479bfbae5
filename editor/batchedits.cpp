/*
 * Works out a channel range from two texts and edits the record's arrays in place, without
 * touching a widget. The bounds from prepareRange serve the other functions as index limits, so
 * they do not check them again; they only return at once when begin lies above end. Numbering
 * splits the first sample number once and adds a count to its digit tail, so later numbers do not
 * build on their neighbours' texts.
 */
#include "editor/batchedits.h"

#include "platform/vbnum.h"

#include <algorithm>

namespace editor::batch {

namespace {

const QChar kMarker = QLatin1Char('$');

// ASCII digits only: QChar::isDigit also accepts other scripts, whose codes minus '0' would not be
// digit values in countUp.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The range box's value held to 1..total: the corrected text, and the value.
int holdBound(int total, QString& text)
{
    // Compared as a double before the cast, so a huge number cannot overflow int. With a total of
    // 20, "35" becomes 20 and "0" becomes 1.
    const double value = platform::leadingNumber(text);
    if (value > total) {
        text = QString::number(total);
        return total;
    }
    if (value < 1) {
        text = QStringLiteral("1");
        return 1;
    }
    // Between 1 and total: its whole number (a text like "2.5" cannot be typed, but the
    // rounding keeps it within the range all the same).
    return static_cast<int>(std::clamp(platform::roundHalfEven(value), 1.0, static_cast<double>(total)));
}

QString& at(params::Column<QString, params::kChannels>& column, int channel)
{
    return column[static_cast<std::size_t>(channel - 1)];
}

} // namespace

Range prepareRange(int total, const QString& beginText, const QString& endText)
{
    Range range;
    range.beginText = beginText;
    range.endText = endText;
    if (total <= 0)
        return range;
    // Keeps both bounds valid as array positions even if the unit reports more channels than the
    // record holds.
    total = std::min(total, params::kChannels);
    range.act = true;
    range.begin = holdBound(total, range.beginText);
    // Each bound is held on its own and they are not swapped: 9 to 4 stays as it is and counts as
    // empty.
    range.end = holdBound(total, range.endText);
    return range;
}

SampleSplit splitSample(const QString& sample)
{
    qsizetype tail = sample.size();
    // Scans back from the end: "A12-007" splits into "A12-" and "007", and a text of digits alone
    // has an empty prefix.
    while (tail > 0 && isDigit(sample.at(tail - 1)))
        --tail;
    return {sample.left(tail), sample.mid(tail)};
}

QString countUp(const QString& digits, int count)
{
    // The tail's digits, least significant first, plus the count digit by digit.
    QString result;
    qsizetype i = digits.size();
    // The count enters as the first carry and must not be negative. "098" plus 5 gives 13, write
    // 3; then 10, write 0; then 1, so "103".
    long long carry = count;
    while (i > 0 || carry > 0) {
        const int digit = i > 0 ? digits.at(--i).unicode() - '0' : 0;
        const long long sum = digit + carry;
        result.prepend(QChar(static_cast<char16_t>(u'0' + sum % 10)));
        carry = sum / 10;
    }
    // The number without its leading zeros, then padded again to the tail's width.
    qsizetype zeros = 0;
    // Stops before the last digit, so a zero result keeps one "0".
    while (zeros + 1 < result.size() && result.at(zeros) == QLatin1Char('0'))
        ++zeros;
    result.remove(0, zeros);
    // Reached only with an empty tail and a count of 0; an empty tail is thus counted from 0.
    if (result.isEmpty())
        result = QStringLiteral("0");
    if (result.size() < digits.size())
        result.prepend(QString(digits.size() - result.size(), QLatin1Char('0')));
    return result;
}

void setDirections(params::Column<std::uint8_t, params::kChannels>& CZSP, const Range& range, bool continuous)
{
    if (range.empty())
        return;
    if (continuous) {
        copyFirst(CZSP, range);
        return;
    }
    for (int k = range.begin; k <= range.end; ++k)
        CZSP[static_cast<std::size_t>(k - 1)] = static_cast<std::uint8_t>(k % 2);
}

void numberPlain(params::Column<QString, params::kChannels>& TYBH, const Range& range)
{
    if (range.empty())
        return;
    SampleSplit first = splitSample(at(TYBH, range.begin));
    // Taken off so that unmarked channels do not inherit it; the marked ones get it back below.
    if (first.prefix.startsWith(kMarker))
        first.prefix.remove(0, 1);
    int count = 0;
    bool marked = false;
    for (int k = range.begin + 1; k <= range.end; ++k) {
        QString& sample = at(TYBH, k);
        if (!sample.startsWith(kMarker)) {
            ++count;
            sample = first.prefix + countUp(first.digits, count);
            marked = false;
        } else {
            // A first marked channel repeats the number before it, a following one moves on: after
            // "A9", the entries "B", "$C", "$D" become "A10", "$A10", "$A11".
            if (marked)
                ++count;
            sample = kMarker + first.prefix + countUp(first.digits, count);
            marked = true;
        }
    }
}

void numberPairs(params::Column<QString, params::kChannels>& TYBH, const Range& range)
{
    if (range.empty())
        return;
    // Channels 4 to 5 widen to 3 to 6, so channels just outside the chosen range are renumbered
    // too.
    const int p = 2 * ((range.begin - 1) / 2) + 1;
    const int q = std::min(2 * ((range.end + 1) / 2), params::kChannels);
    SampleSplit first = splitSample(at(TYBH, p));
    while (first.prefix.startsWith(kMarker))
        first.prefix.remove(0, 1);
    for (int k = p; k + 1 <= q; k += 2) {
        // The first pair has a count of 0 and is rewritten as well: "$S08" at channel 3 gives
        // "S08" for 3 and 4, then "S09" for 5 and 6.
        const QString sample = first.prefix + countUp(first.digits, (k - p) / 2);
        at(TYBH, k) = sample;
        at(TYBH, k + 1) = sample;
    }
}

} // namespace editor::batch
