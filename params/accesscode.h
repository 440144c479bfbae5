#pragma once
// The access codes of the installation (settings.ini [Access]): the service code of the
// console's service mode and the expert code of the parameter window's expert mode. Both
// are kept only as salted PBKDF2-SHA256 hashes, in one format:
//
//     pbkdf2-sha256$<iterations>$<salt as hex>$<32-byte key as hex>
//
// A code is normalised before it is hashed and before it is checked: the service code
// to upper case (exactly five letters A-Z), the expert code to lower case (one to six
// characters).
#include <QString>
#include <optional>

namespace params {

enum class AccessCode { Service, Expert };

constexpr int kAccessCodeIterations = 100000;

// The normalised code, or nothing when it does not have the code's form.
std::optional<QString> normaliseAccessCode(AccessCode kind, const QString& code);

// The stored form of a code with a fresh random salt; nothing when the code does not
// have the code's form.
std::optional<QString> hashAccessCode(AccessCode kind, const QString& code,
                                      int iterations = kAccessCodeIterations);

// True when the typed code, normalised, matches the stored hash. A malformed or empty
// hash matches nothing. The comparison takes the same time wherever the keys differ.
bool checkAccessCode(AccessCode kind, const QString& typed, const QString& storedHash);

} // namespace params
