#pragma once
// The number rules the system depends on, in one place.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace platform {

// Leading-number parse of a text: blanks skipped, an optional sign, digits with one dot
// as the decimal point (whatever the locale), an optional exponent; the rest is ignored.
// "" and texts that do not start with a number give 0.
double leadingNumber(QStringView text);

// Round half to even (packing and storing), and half away from zero (display formats).
double roundHalfEven(double value);
double roundHalfAway(double value);

// Fixed formats "0", "0.0", "0.000" and the like, halves away from zero; a value whose
// rounded digits are all zero prints without a sign (-0.0004 gives "0.000").
QString formatFixed(double value, int decimals);
inline QString format0(double value) { return formatFixed(value, 0); }
inline QString format1(double value) { return formatFixed(value, 1); }
inline QString format3(double value) { return formatFixed(value, 3); }

// Range-checked conversions after rounding half to even: nothing when the rounded value
// does not fit (or is not a finite number).
std::optional<std::int64_t> roundToInt(double value, std::int64_t min, std::int64_t max);
std::optional<std::uint8_t> toU8(double value);
std::optional<std::int16_t> toI16(double value);
std::optional<std::uint16_t> toU16(double value);
std::optional<std::int32_t> toI32(double value);
std::optional<std::uint32_t> toU24(double value);  // 0..16777215
std::optional<std::uint32_t> toU32(double value);

} // namespace platform
