/*
 * Checks the conversion between QString and CP936 bytes in both directions, at free length and cut
 * or padded to a fixed width. Most tests walk a table of inputs and compare whole results. Two
 * different replacements are pinned down for what cannot be converted: U+FFFD when decoding, a
 * question mark when encoding. The tests share no state and can run in any order.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace platform;

namespace {
// Stops at the first zero byte, so data with a zero inside needs the QByteArray constructor that
// takes a length. Where a letter that is also a hex digit follows an escape, the literal is split,
// as in "\xFF" "b", or the escape would swallow it.
QByteArray bytes(const char* data)
{
    return QByteArray(data);
}
const QChar kReplacement(0xFFFD);
} // namespace

TEST(Codepage, ConvertsBothWays)
{
    struct Case { const char* utf8; QByteArray cp936; };
    const Case cases[] = {
        {"", QByteArray()},
        {"abc 123", bytes("abc 123")},
        {"中文", bytes("\xD6\xD0\xCE\xC4")},
        {"全自动Kavrel已经启动", bytes("\xC8\xAB\xD7\xD4\xB6\xAF" "Kavrel" "\xD2\xD1\xBE\xAD\xC6\xF4\xB6\xAF")},
        {"与采集器通讯失败！", bytes("\xD3\xEB\xB2\xC9\xBC\xAF\xC6\xF7\xCD\xA8\xD1\xB6\xCA\xA7\xB0\xDC\xA3\xA1")},
        {"€", bytes("\x80")},  // CP936 holds the euro sign as one byte
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(toCp936(text), c.cp936) << c.utf8;
        EXPECT_EQ(fromCp936(c.cp936), text) << c.utf8;
    }
}

TEST(Codepage, KeepsEmbeddedZeroBytes)
{
    const QByteArray withZero("a\0b", 3);
    EXPECT_EQ(fromCp936(withZero), QString::fromUtf8("a\0b", 3));
    EXPECT_EQ(toCp936(QString::fromUtf8("a\0b", 3)), withZero);
}

TEST(Codepage, DecodingIsLenient)
{
    struct Case { QByteArray cp936; QString text; };
    // A bad byte costs one U+FFFD and decoding goes on right after it: 81 30 gives the replacement
    // and then "0". The unassigned pair A2 A0 is consumed whole and gives one replacement, not
    // two.
    const Case cases[] = {
        {bytes("\xD6\xD0\xCE"), QStringLiteral("中") + kReplacement},           // cut pair at the end
        {bytes("\xCE"), QString(kReplacement)},
        {bytes("a\xFF" "b"), QStringLiteral("a") + kReplacement + QStringLiteral("b")},
        {bytes("\x81" "0"), QString(kReplacement) + QStringLiteral("0")},       // ASCII after a lead byte reads as itself
        {bytes("\x81\x7F" "x"), QString(kReplacement) + QStringLiteral("\x7F" "x")},
        {bytes("\xA2\xA0" "x"), QString(kReplacement) + QStringLiteral("x")},   // unassigned pair: one character
        {bytes("\xFF\xFF\xD6\xD0"), QString(kReplacement) + kReplacement + QStringLiteral("中")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromCp936(c.cp936), c.text) << c.cp936.toHex().constData();

    // A null pointer, a zero length and a negative length all give an empty text. With length 2
    // the "c" stays unread, so the length ends the input and not the terminator.
    EXPECT_EQ(fromCp936(nullptr, 5), QString());
    EXPECT_EQ(fromCp936("abc", 0), QString());
    EXPECT_EQ(fromCp936("abc", -1), QString());
    EXPECT_EQ(fromCp936("abc", 2), QStringLiteral("ab"));
}

TEST(Codepage, EveryByteAndPairDecodesWithoutError)
{
    // All 65536 two-byte inputs: one character when the bytes are taken as a pair, two when each
    // is read by itself, never none.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
            const QString text = fromCp936(pair, 2);
            ASSERT_GE(text.size(), 1) << first << ' ' << second;
            ASSERT_LE(text.size(), 2) << first << ' ' << second;
        }
    }
    // The fixed seed repeats the same noise on each run, so a failure can be reproduced.
    std::mt19937 random(936);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray noise;
    for (int i = 0; i < 100000; ++i)
        noise.append(static_cast<char>(byte(random)));
    const QString text = fromCp936(noise);
    // If every two bytes made one character, 100000 bytes would give exactly 50000; bytes read
    // singly push the count above that.
    EXPECT_GT(text.size(), 50000);
    // What decodes re-encodes to bytes that decode to the same text.
    EXPECT_EQ(fromCp936(toCp936(text)), QString(text).replace(kReplacement, u'?'));
}

TEST(Codepage, WhatCp936CannotHoldBecomesAQuestionMark)
{
    struct Case { QString text; QByteArray cp936; };
    const Case cases[] = {
        {QStringLiteral("a😀b"), bytes("a?b")},                 // one '?' for the emoji
        {QStringLiteral("😀😀"), bytes("??")},
        {QString(kReplacement), bytes("?")},
        {QStringLiteral("中") + QChar(0x0E01) + QStringLiteral("文"), bytes("\xD6\xD0?\xCE\xC4")},  // Thai
        {QString(QChar(0xD800)) + QStringLiteral("x"), bytes("?x")},  // a lone surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(toCp936(c.text), c.cp936) << c.text.toStdString();
}

TEST(Codepage, FixedWidthCutsOnACharacterBoundaryAndPadsWithBlanks)
{
    struct Case { const char* utf8; int width; QByteArray cp936; };
    // The width counts bytes, not characters. For "€中" in 2, the euro takes one byte and the next
    // character needs two with one left, so the result is 80 and a blank.
    const Case cases[] = {
        {"中文", 4, bytes("\xD6\xD0\xCE\xC4")},
        {"中文", 3, bytes("\xD6\xD0 ")},   // the second character would be cut: a blank instead
        {"中文", 1, bytes(" ")},
        {"中文", 6, bytes("\xD6\xD0\xCE\xC4  ")},
        {"ab中", 3, bytes("ab ")},
        {"ab中", 4, bytes("ab\xD6\xD0")},
        {"€中", 2, bytes("\x80 ")},
        {"a😀", 2, bytes("a?")},
        {"", 3, bytes("   ")},
        {"abc", 0, QByteArray()},
        {"abc", -2, QByteArray()},
    };
    for (const Case& c : cases) {
        const QByteArray fixed = toCp936Fixed(QString::fromUtf8(c.utf8), c.width);
        EXPECT_EQ(fixed, c.cp936) << c.utf8 << " in " << c.width;
        // A negative width counts as zero, hence the lower bound.
        EXPECT_EQ(fixed.size(), std::max(0, c.width));
    }
}

TEST(Codepage, LongTextsAndSeveralThreads)
{
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("数据文件abc");
    const QByteArray encoded = toCp936(text);
    // Each repeat is four characters of two bytes plus "abc": 4 * 2 + 3 = 11.
    EXPECT_EQ(encoded.size(), 5000 * 11);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        // The threads share text and encoded by reference and only read them; the atomic counter
        // is all they write.
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                if (toCp936(text) == encoded && fromCp936(encoded) == text)
                    ++good;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // 4 threads times 20 rounds; any round with a wrong result leaves the count short.
    EXPECT_EQ(good.load(), 80);
}
