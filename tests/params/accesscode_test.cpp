/*
 * Checks how access codes are turned into salted PBKDF2 strings and compared with what a user
 * types. hashAccessCode refuses a code of the wrong form by returning an empty optional; otherwise
 * its text carries scheme, iteration count, salt and hash, separated by dollar signs.
 * checkAccessCode needs just that text and the typed code. Letter case is evened out on both
 * sides.
 */
#include "params/accesscode.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace params;

namespace {
constexpr int kFew = 1000;  // iterations for tests; the format carries the count
}

TEST(AccessCode, ServiceCodeIsCheckedInUpperCase)
{
    const auto stored = hashAccessCode(AccessCode::Service, QStringLiteral("qzwMB"), kFew);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_FALSE(stored->contains(QStringLiteral("QZWMB"), Qt::CaseInsensitive));
    // Length and blanks count: a leading space is not trimmed, and a code one letter short or long
    // fails.
    const std::pair<const char*, bool> typed[] = {
        {"QZWMB", true}, {"qzwmb", true}, {"QzWmB", true}, {"QZWMC", false}, {"QZWM", false},
        {"QZWMBQ", false}, {" QZWMB", false}, {"", false},
    };
    for (const auto& [code, accepted] : typed)
        EXPECT_EQ(checkAccessCode(AccessCode::Service, QString::fromLatin1(code), *stored), accepted) << code;
}

TEST(AccessCode, ExpertCodeIsCheckedInLowerCaseAndAtMostSixCharacters)
{
    const auto stored = hashAccessCode(AccessCode::Expert, QStringLiteral("QZWMB"), kFew);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(checkAccessCode(AccessCode::Expert, QStringLiteral("qzwmb"), *stored));
    EXPECT_TRUE(checkAccessCode(AccessCode::Expert, QStringLiteral("QzWmB"), *stored));
    EXPECT_FALSE(checkAccessCode(AccessCode::Expert, QStringLiteral("qzwmbb"), *stored));
    EXPECT_FALSE(hashAccessCode(AccessCode::Expert, QStringLiteral("qzwmbxy"), kFew)) << "seven characters";
    // Unlike a service code, an expert code may hold digits and punctuation; this one has exactly
    // the six characters allowed.
    EXPECT_TRUE(hashAccessCode(AccessCode::Expert, QStringLiteral("a1-b2."), kFew));
}

TEST(AccessCode, CodesOfTheWrongFormAreNotHashed)
{
    // Too short, too long, a digit, empty, and a blank inside: a service code is five letters.
    for (const char* code : {"QZWM", "QZWMBB", "QZW1B", "", "QZ MB"})
        EXPECT_FALSE(hashAccessCode(AccessCode::Service, QString::fromLatin1(code), kFew)) << code;
    EXPECT_FALSE(hashAccessCode(AccessCode::Expert, QString(), kFew));
}

TEST(AccessCode, SaltMakesEachHashDifferentAndMalformedHashesMatchNothing)
{
    const auto a = hashAccessCode(AccessCode::Service, QStringLiteral("QZWMB"), kFew);
    const auto b = hashAccessCode(AccessCode::Service, QStringLiteral("QZWMB"), kFew);
    // Both must hold a value before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(checkAccessCode(AccessCode::Service, QStringLiteral("QZWMB"), *b));

    const QStringList parts = a->split(QLatin1Char('$'));
    // In order: nothing stored, a bare code without hash, an unknown scheme, a count of zero, a
    // hash cut to 62 characters, and a well-formed string whose count of 1001 derives a different
    // hash.
    const QString broken[] = {
        QString(),
        QStringLiteral("QZWMB"),
        QStringLiteral("md5$1000$%1$%2").arg(parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$0$%1$%2").arg(parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$1000$%1$%2").arg(parts[2], parts[3].left(62)),
        QStringLiteral("pbkdf2-sha256$1001$%1$%2").arg(parts[2], parts[3]),
    };
    for (const QString& stored : broken)
        EXPECT_FALSE(checkAccessCode(AccessCode::Service, QStringLiteral("QZWMB"), stored)) << stored.toStdString();
}
