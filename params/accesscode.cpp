/*
 * Turns an access code into a self-describing hash string and checks typed codes against such
 * strings. Both directions run through normaliseAccessCode and derive, so letter case does not
 * matter. Checking takes the iteration count and salt from the stored string, so hashes made with
 * another count still match.
 */
#include "params/accesscode.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace params {

namespace {

constexpr int kKeyLength = 32;
constexpr int kSaltLength = 16;
const QLatin1String kScheme("pbkdf2-sha256");

QByteArray derive(const QString& normalised, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, normalised.toUtf8(), salt, iterations,
                                              kKeyLength);
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Gathers the XOR of every byte pair: one differing bit anywhere leaves diff non-zero, and no
    // early exit shows where.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

std::optional<QString> normaliseAccessCode(AccessCode kind, const QString& code)
{
    if (kind == AccessCode::Service) {
        // The length is measured after upper-casing, which can lengthen a text: a sharp s becomes
        // SS.
        const QString upper = code.toUpper();
        if (upper.size() != 5)
            return std::nullopt;
        for (QChar c : upper)
            if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
                return std::nullopt;
        return upper;
    }
    const QString lower = code.toLower();
    if (lower.isEmpty() || lower.size() > 6)
        return std::nullopt;
    return lower;
}

std::optional<QString> hashAccessCode(AccessCode kind, const QString& code, int iterations)
{
    const auto normalised = normaliseAccessCode(kind, code);
    if (!normalised || iterations < 1)
        return std::nullopt;
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    // The salt is filled as 32-bit words, 16 / 4 = 4 of them, so kSaltLength must stay a multiple
    // of 4 or its last bytes remain uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltLength / 4);
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toHex()),
                       QString::fromLatin1(derive(*normalised, salt, iterations).toHex())}
        .join(QLatin1Char('$'));
}

bool checkAccessCode(AccessCode kind, const QString& typed, const QString& storedHash)
{
    const QStringList parts = storedHash.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromHex(parts[3].toLatin1());
    // fromHex skips characters that are not hex digits instead of failing, so the decoded sizes
    // are tested: exactly 32 bytes of key, and a salt of any length but zero.
    if (salt.isEmpty() || key.size() != kKeyLength)
        return false;
    const auto normalised = normaliseAccessCode(kind, typed);
    if (!normalised)
        return false;
    return sameBytes(derive(*normalised, salt, iterations), key);
}

} // namespace params
