/*
 * Turns the bytes of a coefficient text into trimmed strings, then copies them onto the sensors of
 * a record, as two separate steps. parseSensorFile cuts lines and fields and has sensorCoefficient
 * convert one field; the other coefficients stay text. applySensorFile then pairs the kept lines
 * with the record's sensors by number. A line that does not fit is left out without a report,
 * though it still counts in the total.
 */
#include "params/sensorimport.h"

#include "platform/codepage.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace params {

namespace {

constexpr int kFields = 16;

// The file's fields are trimmed of blanks only, as the file's writers pad them.
QString trimBlanks(QStringView field)
{
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && field[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && field[end - 1] == QLatin1Char(' '))
        --end;
    return field.mid(begin, end - begin).toString();
}

} // namespace

std::optional<float> sensorCoefficient(const QString& field)
{
    static const QRegularExpression number(
        QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    const QString text = trimBlanks(field);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The range is tested before the cast, since converting a double beyond float's range is
    // undefined: "1e39" fits the pattern but yields nothing.
    if (!ok || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(value);
}

SensorFile parseSensorFile(const QByteArray& bytes)
{
    SensorFile file;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // Taken before end is adjusted: a last line without LF stops at the end of the bytes, and
        // a final LF opens no extra empty line.
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        qsizetype length = end - start;
        if (length > 0 && bytes[start + length - 1] == '\r')
            --length;
        ++file.lines;
        // Count the commas on the bytes first: a line of another shape is never decoded.
        // Code page 936 never uses a comma's byte inside a character.
        const QByteArrayView raw(bytes.constData() + start, length);
        if (raw.count(',') == kFields - 1) {
            const QString line = platform::fromCp936(raw.data(), static_cast<int>(raw.size()));
            const QList<QStringView> fields = QStringView(line).split(QLatin1Char(','));
            // Counted again after decoding, because the fixed indexes below need all 16 fields.
            if (fields.size() == kFields) {
                SensorFileLine used;
                used.number = trimBlanks(fields[0]);
                for (std::size_t k = 0; k < used.K.size(); ++k)
                    used.K[k] = trimBlanks(fields[static_cast<qsizetype>(k) + 1]);
                used.K13 = sensorCoefficient(fields[13].toString());
                file.used.push_back(std::move(used));
            }
        }
        start = next;
    }
    return file;
}

int applySensorFile(const SensorFile& file, CS_Record& record)
{
    int matched = 0;
    for (std::size_t s = 0; s < record.CGQ_BH.size(); ++s) {
        bool hit = false;
        // No break at a match, so the last matching line wins; a K13 from an earlier line stays
        // when a later one has none.
        for (const SensorFileLine& line : file.used) {
            if (record.CGQ_BH[s] != line.number)
                continue;
            hit = true;
            for (std::size_t k = 0; k < record.K[s].size(); ++k)
                record.K[s][k] = line.K[k];
            record.K12[s] = line.K[11];
            if (line.K13)
                record.K13[s] = *line.K13;
        }
        if (hit)
            ++matched;
    }
    return matched;
}

} // namespace params
