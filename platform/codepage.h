#pragma once
// Code page 936 (GBK) texts of files and units, converted with glibc iconv.
#include <QByteArray>
#include <QString>

namespace platform {

// Lenient: an invalid or cut byte sequence decodes to U+FFFD, never an error.
QString fromCp936(const QByteArray& bytes);
QString fromCp936(const char* data, int size);

// A character that CP936 cannot hold becomes '?'.
QByteArray toCp936(const QString& text);

// The text in CP936, cut to at most `width` bytes on a character boundary and padded
// with blanks to exactly `width` bytes.
QByteArray toCp936Fixed(const QString& text, int width);

} // namespace platform
