#pragma once
// The sensor coefficient file: a text in code page 936, one sensor to a line of exactly
// 16 comma-separated fields (sensor number, K1..K11, K12, K13, two unused). Lines end
// with CR LF or LF; any other line (titles, headings, empty lines) takes no part. The
// decode, split and match are pure functions over the file's bytes and a record.
#include "params/cs_record.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace params {

// A larger file is refused as unreadable.
constexpr qint64 kSensorFileLimit = 1024 * 1024;

struct SensorFileLine {
    QString number;                    // field 1, trimmed
    std::array<QString, 12> K;         // K1..K12 as the file writes them, trimmed
    std::optional<float> K13;          // field 14 when it is a number
};

struct SensorFile {
    int lines = 0;                     // lines of the file, used or not
    std::vector<SensorFileLine> used;  // the lines of 16 fields, in file order
};

// Splits the file's bytes into lines, decodes each from code page 936 and keeps the
// lines of exactly 16 fields.
SensorFile parseSensorFile(const QByteArray& bytes);

// Field 14: the whole trimmed field as one decimal number (sign, digits with at most
// one point, an optional exponent) within single precision; otherwise nothing.
std::optional<float> sensorCoefficient(const QString& field);

// Sets K1..K12 (and K13 where the line has a number) of every sensor whose stored number
// equals a used line's first field exactly; a later line overwrites an earlier one.
// Returns how many sensors matched a line.
int applySensorFile(const SensorFile& file, CS_Record& record);

} // namespace params
