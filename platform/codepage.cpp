#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iconv.h>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// One conversion descriptor per thread and direction (an iconv_t must not be shared
// between threads). CP936 is Microsoft's name; older iconvs know only GBK.
class Converter {
public:
    Converter(const char* to, const char* from, const char* fallbackTo, const char* fallbackFrom)
    {
        cd_ = iconv_open(to, from);
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            cd_ = iconv_open(fallbackTo, fallbackFrom);
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv knows neither CP936 nor GBK");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much of [*in, *in + *left) as it can, appending to `out`. Returns 0
    // when all was converted, else the errno of the stop (EILSEQ, EINVAL); *in and *left
    // then point at the offending sequence.
    int convert(const char** in, std::size_t* left, std::string& out)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // initial state
        char chunk[1024];
        while (*left > 0) {
            char* outPtr = chunk;
            std::size_t outLeft = sizeof chunk;
            const std::size_t r = iconv(cd_, const_cast<char**>(in), left, &outPtr, &outLeft);
            const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
            if (error == E2BIG)
                continue;  // the chunk is full: go on with an empty one
            if (error != 0)
                return error;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

Converter& decoder()
{
    thread_local Converter converter("UTF-8", "CP936", "UTF-8", "GBK");
    return converter;
}

Converter& encoder()
{
    thread_local Converter converter("CP936", "UTF-8", "GBK", "UTF-8");
    return converter;
}

bool isLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool isTrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// Bytes of the UTF-8 sequence that starts with `lead` (valid UTF-8 from QString).
std::size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

const char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

} // namespace

QString fromCp936(const char* data, int size)
{
    if (!data || size <= 0)
        return QString();
    std::string utf8;
    utf8.reserve(static_cast<std::size_t>(size) * 3 / 2);
    const char* in = data;
    std::size_t left = static_cast<std::size_t>(size);
    while (left > 0) {
        const int error = decoder().convert(&in, &left, utf8);
        if (error == 0)
            break;
        // An invalid sequence (EILSEQ) or one cut by the end (EINVAL): one replacement
        // character. A lead byte with a well-formed trail byte (a code CP936 leaves
        // unassigned) goes as one pair; otherwise only the lead byte goes, so that an
        // ASCII byte after it is read as itself.
        utf8 += kReplacementUtf8;
        std::size_t skip = 1;
        const auto lead = static_cast<unsigned char>(in[0]);
        if (error == EILSEQ && left >= 2 && isLeadByte(lead) && isTrailByte(static_cast<unsigned char>(in[1])))
            skip = 2;
        if (error != EILSEQ && error != EINVAL)
            skip = left;  // cannot happen with iconv; never loop on it
        in += skip;
        left -= skip;
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString fromCp936(const QByteArray& bytes)
{
    return fromCp936(bytes.constData(), static_cast<int>(std::min<qsizetype>(bytes.size(), INT_MAX)));
}

QByteArray toCp936(const QString& text)
{
    if (text.isEmpty())
        return QByteArray();
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    out.reserve(static_cast<std::size_t>(utf8.size()));
    const char* in = utf8.constData();
    std::size_t left = static_cast<std::size_t>(utf8.size());
    while (left > 0) {
        const int error = encoder().convert(&in, &left, out);
        if (error == 0)
            break;
        // A character CP936 cannot hold: '?' in its place.
        out += '?';
        const std::size_t skip = std::min(left, utf8Length(static_cast<unsigned char>(in[0])));
        in += skip;
        left -= skip;
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

QByteArray toCp936Fixed(const QString& text, int width)
{
    if (width <= 0)
        return QByteArray();
    const QByteArray full = toCp936(text);
    // Walk the characters: a lead byte starts a pair, every other byte stands alone.
    qsizetype end = 0;
    while (end < full.size()) {
        const qsizetype next = end + (isLeadByte(static_cast<unsigned char>(full[end])) ? 2 : 1);
        if (next > width)
            break;
        end = next;
    }
    QByteArray fixed = full.left(end);
    fixed.append(width - end, ' ');
    return fixed;
}

} // namespace platform
