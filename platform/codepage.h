#pragma once
// Code page 936 (GBK) texts of files and units, converted with glibc iconv ("CP936",
// else "GBK"). CP936 holds ASCII, the euro sign (byte 0x80) and the GBK pairs (a lead
// byte 0x81-0xFE, a trail byte 0x40-0x7E or 0x80-0xFE). Safe to call from any thread.
#include <QByteArray>
#include <QString>

namespace platform {

// Lenient: an invalid or cut byte sequence decodes to U+FFFD, never an error. A lead
// byte with a well-formed trail byte that CP936 leaves unassigned gives one U+FFFD for
// the pair; a lead byte followed by anything else gives one U+FFFD for the lead byte
// alone (an ASCII byte after it reads as itself). A size of 0 or less gives "".
QString fromCp936(const QByteArray& bytes);
QString fromCp936(const char* data, int size);

// A character that CP936 cannot hold (an emoji, U+FFFD, ...) becomes one '?'.
QByteArray toCp936(const QString& text);

// The text in CP936, cut to at most `width` bytes on a character boundary and padded
// with blanks to exactly `width` bytes.
QByteArray toCp936Fixed(const QString& text, int width);

} // namespace platform
