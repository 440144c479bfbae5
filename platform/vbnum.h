#pragma once
// The number rules the system depends on, in one place.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace platform {

// Leading-number parse of a text: blanks (space, tab, line feed) are skipped wherever
// they stand ("1 2" gives 12), then an optional sign, digits with one dot as the decimal
// point (whatever the locale), an optional exponent (E or D, an optional sign, digits:
// "1.5e3" and "1.5D3" give 1500); the rest is ignored ("12abc" gives 12, "1e" gives 1,
// "1,5" gives 1). "" and texts that do not start with a number give 0, and so does a
// number beyond the range of a double. Only ASCII digits count; "&H" prefixes are not read.
double leadingNumber(QStringView text);

// Round half to even (packing and storing), and half away from zero (display formats).
// Both act on the exact binary value: 2.5 is a half, 0.15 * 10 is not quite 1.5. NaN and
// infinities come back unchanged.
double roundHalfEven(double value);
double roundHalfAway(double value);

// Fixed formats "0", "0.0", "0.000" and the like, halves away from zero; a value whose
// rounded digits are all zero prints without a sign (-0.0004 gives "0.000").
// Halves are judged on the value's decimal text with 15 significant digits (the digits a
// double holds reliably), not on the binary value: 2.675 with two
// decimals gives "2.68" and 0.05 with one gives "0.1", as typed, although their binary
// values lie just below the half. Always a dot, never a group separator, whatever the
// locale. NaN gives "nan", infinities "inf" and "-inf"; decimals below 0 count as 0, above 100
// as 100.
QString formatFixed(double value, int decimals);
inline QString format0(double value) { return formatFixed(value, 0); }
inline QString format1(double value) { return formatFixed(value, 1); }
inline QString format3(double value) { return formatFixed(value, 3); }

// Range-checked conversions after rounding half to even: nothing when the rounded value
// does not fit (or is not a finite number). 255.5 rounds to 256 and does not fit a byte;
// -0.5 rounds to 0 and does.
std::optional<std::int64_t> roundToInt(double value, std::int64_t min, std::int64_t max);
std::optional<std::uint8_t> toU8(double value);
std::optional<std::int16_t> toI16(double value);
std::optional<std::uint16_t> toU16(double value);
std::optional<std::int32_t> toI32(double value);
std::optional<std::uint32_t> toU24(double value);  // 0..16777215
std::optional<std::uint32_t> toU32(double value);

} // namespace platform
