#include "platform/vbnum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace platform {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

double leadingNumber(QStringView text)
{
    // Collects the accepted characters into plain ASCII ("123.45e-6") and converts them
    // with from_chars, which ignores the locale.
    std::string number;
    bool negative = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };

    skipBlanks();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool mantissaDigits = false;
    bool dot = false;
    for (;; ++i) {
        skipBlanks();
        if (i >= n)
            break;
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            number += static_cast<char>(c.unicode());
            mantissaDigits = true;
        } else if (c == u'.' && !dot) {
            number += '.';
            dot = true;
        } else {
            break;
        }
    }
    if (!mantissaDigits)
        return 0.0;

    // Exponent: E or D, an optional sign, digits. Without digits it is
    // not part of the number.
    skipBlanks();
    if (i < n && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        auto skip = [&] {
            while (j < n && isBlank(text[j]))
                ++j;
        };
        skip();
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            exponent += static_cast<char>(text[j].unicode());
            ++j;
        }
        bool exponentDigits = false;
        for (;; ++j) {
            skip();
            if (j >= n || !isAsciiDigit(text[j]))
                break;
            exponent += static_cast<char>(text[j].unicode());
            exponentDigits = true;
        }
        if (exponentDigits)
            number += exponent;
    }

    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;  // beyond the range of a double (too large, or too small to hold)
    if (value == 0.0)
        return 0.0;  // "-0" reads as 0, not as a negative zero
    return negative ? -value : value;
}

namespace {

// Rounds a magnitude: `half` decides what an exact half does.
template <typename HalfRule>
double roundWith(double value, HalfRule half)
{
    if (!std::isfinite(value))
        return value;
    const double magnitude = std::fabs(value);
    if (magnitude >= 4503599627370496.0)  // 2^52: every such double is an integer
        return value;
    const double floor = std::floor(magnitude);
    const double fraction = magnitude - floor;  // exact
    double rounded = floor;
    if (fraction > 0.5)
        rounded = floor + 1.0;
    else if (fraction == 0.5)
        rounded = half(floor);
    return std::copysign(rounded, value);
}

} // namespace

double roundHalfEven(double value)
{
    return roundWith(value, [](double floor) { return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0; });
}

double roundHalfAway(double value)
{
    return roundWith(value, [](double floor) { return floor + 1.0; });
}

QString formatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    decimals = std::clamp(decimals, 0, 100);

    // The value's decimal text with 15 significant digits ("d.dddddddddddddde±x"), the
    // digits a double holds reliably. Rounding this text (not the binary value) makes
    // 2.675 print "2.68" and 1.005 print "1.01" with two decimals, as typed.
    constexpr int kDigits = 15;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, kDigits - 1);
    std::string digits;
    const char* p = buffer;
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            digits += *p;
    }
    int exponent = 0;
    if (p < written.ptr)
        std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, written.ptr, exponent);

    // value = 0.digits x 10^(exponent + 1); keep the digits down to 10^-decimals.
    const int keep = exponent + 1 + decimals;
    std::string kept;            // the kept digits
    int pointPosition = exponent + 1;  // digits of `kept` before the point
    if (keep < 0) {
        kept = "0";
        pointPosition = 1;
    } else {
        kept = digits.substr(0, static_cast<std::size_t>(std::min(keep, kDigits)));
        const bool roundUp = keep < kDigits && digits[static_cast<std::size_t>(keep)] >= '5';
        kept.append(static_cast<std::size_t>(std::max(0, keep - kDigits)), '0');
        if (roundUp) {
            int k = static_cast<int>(kept.size()) - 1;
            for (; k >= 0 && kept[static_cast<std::size_t>(k)] == '9'; --k)
                kept[static_cast<std::size_t>(k)] = '0';
            if (k >= 0) {
                ++kept[static_cast<std::size_t>(k)];
            } else {
                kept.insert(kept.begin(), '1');
                ++pointPosition;
            }
        }
    }
    // Leading zeros up to the point, so that kept holds at least one integer digit.
    if (pointPosition < 1) {
        kept.insert(0, static_cast<std::size_t>(1 - pointPosition), '0');
        pointPosition = 1;
    }
    if (kept.size() < static_cast<std::size_t>(pointPosition + decimals))
        kept.append(static_cast<std::size_t>(pointPosition + decimals) - kept.size(), '0');

    std::string integerPart = kept.substr(0, static_cast<std::size_t>(pointPosition));
    const std::string fractionPart = kept.substr(static_cast<std::size_t>(pointPosition),
                                                 static_cast<std::size_t>(decimals));
    const std::size_t firstNonZero = integerPart.find_first_not_of('0');
    integerPart = firstNonZero == std::string::npos ? "0" : integerPart.substr(firstNonZero);

    const bool allZero = integerPart == "0" && fractionPart.find_first_not_of('0') == std::string::npos;
    std::string text;
    if (value < 0 && !allZero)
        text += '-';
    text += integerPart;
    if (decimals > 0) {
        text += '.';
        text += fractionPart;
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::int64_t> roundToInt(double value, std::int64_t min, std::int64_t max)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = roundHalfEven(value);
    // [-2^63, 2^63): the doubles that fit a 64-bit integer.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return std::nullopt;
    const auto integer = static_cast<std::int64_t>(rounded);
    if (integer < min || integer > max)
        return std::nullopt;
    return integer;
}

namespace {

template <typename T>
std::optional<T> roundTo(double value, std::int64_t min, std::int64_t max)
{
    const auto integer = roundToInt(value, min, max);
    if (!integer)
        return std::nullopt;
    return static_cast<T>(*integer);
}

} // namespace

std::optional<std::uint8_t> toU8(double value)
{
    return roundTo<std::uint8_t>(value, 0, 255);
}

std::optional<std::int16_t> toI16(double value)
{
    return roundTo<std::int16_t>(value, -32768, 32767);
}

std::optional<std::uint16_t> toU16(double value)
{
    return roundTo<std::uint16_t>(value, 0, 65535);
}

std::optional<std::int32_t> toI32(double value)
{
    return roundTo<std::int32_t>(value, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
}

std::optional<std::uint32_t> toU24(double value)
{
    return roundTo<std::uint32_t>(value, 0, 16777215);
}

std::optional<std::uint32_t> toU32(double value)
{
    return roundTo<std::uint32_t>(value, 0, std::numeric_limits<std::uint32_t>::max());
}

} // namespace platform
