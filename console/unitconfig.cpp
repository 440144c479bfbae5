/*
 * Turns a unit's 64-byte record file into a UnitConfig and back, and derives from it what the unit
 * runs with. InitUnitConfig sets the defaults and then calls LoadUnitConfig, which reads through
 * decodeUnitConfig; writeBackUnitConfig goes the other way through encodeUnitConfig, or removes
 * the file. Encoding and decoding must use the same offsets, since nothing but the length is
 * checked on reading.
 */
#include "console/unitconfig.h"

#include "platform/codepage.h"
#include "platform/installation.h"
#include "platform/regularfile.h"
#include "platform/safefile.h"
#include <QDir>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace console {

namespace {

template <std::size_t N>
void blank(std::array<std::uint8_t, N>& text)
{
    text.fill(' ');
}

// Reads four bytes, lowest first, as a signed number: E8 03 00 00 gives 1000, FF FF FF FF gives
// -1. The top byte is made unsigned before its shift, as a value of 80 hex or more would not fit
// an int there. The caller makes sure that at + 3 is inside b.
std::int32_t le32(const platform::Bytes& b, std::size_t at)
{
    const std::uint32_t v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
    return static_cast<std::int32_t>(v);
}

void put32(platform::Bytes& b, std::size_t at, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <std::size_t N>
void take(std::array<std::uint8_t, N>& text, const platform::Bytes& b, std::size_t at)
{
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), N, text.begin());
}

template <std::size_t N>
void put(platform::Bytes& b, std::size_t at, const std::array<std::uint8_t, N>& text)
{
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

QString UnitConfig::serialText() const
{
    return platform::fromCp936(reinterpret_cast<const char*>(Serial_No.data()), static_cast<int>(Serial_No.size()));
}

// A record fresh from its constructor holds zero bytes, not blanks, and so counts as configured;
// InitUnitConfig has to run first.
bool UnitConfig::isConfigured() const
{
    return std::any_of(Serial_No.begin(), Serial_No.end(), [](std::uint8_t c) { return c != ' '; });
}

std::optional<UnitConfig> decodeUnitConfig(const platform::Bytes& b)
{
    if (b.size() != kUnitConfigBytes)
        return std::nullopt;
    UnitConfig c;
    // The fields lie without gaps: 1 + 6 + 1 + 1 + 2 + 3 × 4 + 4 × 10 + 1 = 64 bytes.
    c.Unit_No = b[0];
    take(c.Serial_No, b, 1);
    c.Beam_Type = b[7];
    c.reserved8 = b[8];
    c.Channel_Num = static_cast<std::int16_t>(b[9] | (b[10] << 8));
    for (std::size_t k = 0; k < 3; ++k)
        c.Channel_Range[k] = le32(b, 11 + 4 * k);
    take(c.reserved23, b, 23);
    take(c.reserved33, b, 33);
    take(c.Install_Date, b, 43);
    take(c.reserved53, b, 53);
    c.reserved63 = b[63];
    return c;
}

platform::Bytes encodeUnitConfig(const UnitConfig& c)
{
    platform::Bytes b(kUnitConfigBytes, 0);
    b[0] = c.Unit_No;
    put(b, 1, c.Serial_No);
    b[7] = c.Beam_Type;
    b[8] = c.reserved8;
    const auto channels = static_cast<std::uint16_t>(c.Channel_Num);
    b[9] = static_cast<std::uint8_t>(channels & 0xFF);
    b[10] = static_cast<std::uint8_t>(channels >> 8);
    for (std::size_t k = 0; k < 3; ++k)
        put32(b, 11 + 4 * k, c.Channel_Range[k]);
    put(b, 23, c.reserved23);
    put(b, 33, c.reserved33);
    put(b, 43, c.Install_Date);
    put(b, 53, c.reserved53);
    b[63] = c.reserved63;
    return b;
}

std::optional<Acceptance> acceptanceOf(const UnitConfig& c)
{
    if (c.Beam_Type != 1 && c.Beam_Type != 2)
        return std::nullopt;
    if (c.Channel_Num < 1 || c.Channel_Num > 64)
        return std::nullopt;
    std::optional<std::uint8_t> cls;
    // The last class with a range above 0 wins: ranges 500, 0, 900 give class 2 and a Max_Load of
    // 3200.
    for (std::uint8_t k = 0; k < 3; ++k)
        if (c.Channel_Range[k] > 0)
            cls = k;
    if (!cls)
        return std::nullopt;
    static constexpr std::int16_t kMaxLoad[3] = {800, 1600, 3200};
    Acceptance a;
    a.Channel_Total = static_cast<std::uint8_t>(c.Channel_Num);
    a.Beam_Index = static_cast<std::uint8_t>(c.Beam_Type - 1);
    a.Pressure_Class = *cls;
    a.Max_Load = kMaxLoad[*cls];
    return a;
}

QString unitConfigPath(int unitNo)
{
    return platform::programPath(QStringLiteral("pz%1.sys").arg(unitNo));
}

void InitUnitConfig(UnitConfig& config, int index)
{
    // Set before the load, which picks the file by Unit_No: index 0 reads pz1.sys.
    config.Unit_No = static_cast<std::uint8_t>(index + 1);
    blank(config.reserved23);
    blank(config.reserved33);
    blank(config.Install_Date);
    blank(config.reserved53);
    blank(config.Serial_No);
    LoadUnitConfig(config);
}

void LoadUnitConfig(UnitConfig& config)
{
    // A file of another length, or anything but a regular file, is not read at all (the
    // record keeps its defaults).
    const platform::RegularRead file =
        platform::readRegularFile(unitConfigPath(config.Unit_No), static_cast<qint64>(kUnitConfigBytes));
    if (!file.read() || file.bytes.size() != static_cast<qsizetype>(kUnitConfigBytes))
        return;
    const QByteArray& raw = file.bytes;
    // The whole record is replaced, Unit_No included, which then comes from byte 0 of the file.
    if (auto loaded = decodeUnitConfig(platform::Bytes(raw.begin(), raw.end())))
        config = *loaded;
}

bool writeBackUnitConfig(const UnitConfig& config, int index, QString* error)
{
    // The path comes from index and not from config.Unit_No, which a loaded file may have set.
    const QString path = unitConfigPath(index + 1);
    if (!config.isConfigured()) {
        QFile old(path);
        if (!old.exists())
            return true;
        // Records are left read-only by the write below, and Windows refuses to delete a read-only
        // file, so owner writing is allowed first.
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (old.remove())
            return true;
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + old.errorString();
        return false;
    }
    const platform::Bytes bytes = encodeUnitConfig(config);
    // The new record goes in whole or not at all: on failure the old file stays.
    if (!platform::replaceFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                               error, 0444))
        return false;
    // Read-only also when an older file was writable.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace console
