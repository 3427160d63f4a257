#include "mainwindow/match_wildcard.h"

#include <QRandomGenerator>

#include <fnmatch.h>
#include <gtest/gtest.h>

namespace {

struct WildcardCase
{
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(MatchWildcardTest, CasesUsersRelyOn)
{
    const WildcardCase cases[] = {
        {"*.TXT", "readme.txt", true}, {"a?c", "ABC", true}, {"a?c", "ac", false}, {"*", "", true},
        {"a*", "ba", false}, {"", "", true}, {"", "a", false}, {"abc", "ab", false}, {"ab", "abc", false},
        {"*a*b", "xaxxb", true}, {"*a*b", "xaxxbc", false}, {"**", "anything", true}, {"a**", "a", true},
        {"*.c*", "main.cpp", true}, {"[ab]", "[ab]", true}, // brackets are ordinary characters
        {"[ab]", "a", false}, {"\\*", "\\x", true}, // and so is the backslash
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(MatchWildcard(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.matches)
            << c.pattern << " against " << c.name;
    }
}

// fnmatch(3) without escapes and with case folding is the same match for patterns without '['.
TEST(MatchWildcardTest, AgreesWithFnmatchOnRandomPatterns)
{
    QRandomGenerator random(20261214);
    const char patternAlphabet[] = "abAB.*?";
    const char nameAlphabet[] = "abAB.";
    const auto randomText = [&](const char* alphabet, int alphabetSize, int maxLength) {
        std::string text;
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(alphabetSize)];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = randomText(patternAlphabet, 7, 7);
        const std::string name = randomText(nameAlphabet, 5, 9);
        const bool expected = fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0;
        ASSERT_EQ(MatchWildcard(QString::fromStdString(pattern), QString::fromStdString(name)), expected)
            << "pattern " << pattern << " name " << name;
    }
}

// Names in other scripts match on their characters: '?' takes one character (also one outside the
// Basic Multilingual Plane), letters fold their case, and nothing is turned into a placeholder
// character that would match another name.
TEST(MatchWildcardTest, NamesInAnyScriptMatchOnCharacters)
{
    EXPECT_TRUE(MatchWildcard(QStringLiteral("*.TXT"), QStringLiteral("отчёт.txt")));
    EXPECT_TRUE(MatchWildcard(QStringLiteral("ОТЧЁТ*"), QStringLiteral("отчёт.doc")));
    EXPECT_TRUE(MatchWildcard(QStringLiteral("??.txt"), QStringLiteral("文件.txt")));
    EXPECT_FALSE(MatchWildcard(QStringLiteral("?.txt"), QStringLiteral("文件.txt")));
    EXPECT_FALSE(MatchWildcard(QStringLiteral("文件.txt"), QStringLiteral("资料.txt")));
    EXPECT_TRUE(MatchWildcard(QStringLiteral("a?b"),
        QString::fromUtf8("a\xF0\x9D\x92\x9C"
                          "b")));
    EXPECT_FALSE(MatchWildcard(QStringLiteral("a??b"),
        QString::fromUtf8("a\xF0\x9D\x92\x9C"
                          "b")));
    // A letter outside the plane folds too, in the pattern and in the name (U+10400 and U+10428).
    EXPECT_TRUE(
        MatchWildcard(QString::fromUtf8("\xF0\x90\x90\x80*"), QString::fromUtf8("\xF0\x90\x90\xA8.txt")));
    EXPECT_TRUE(MatchWildcard(QStringLiteral("*.TXT"), QString::fromUtf8("\xF0\x90\x90\x80.txt")));
}

// A pair of surrogates is one character wherever it stands, with or without '?' in the pattern, and
// a lone surrogate is one character too. (U+1D49C is written as its UTF-16 units.)
TEST(MatchWildcardTest, SurrogatePairsAreOneCharacter)
{
    const QString pair = QString::fromUtf8("\xF0\x9D\x92\x9C");
    const QString lone(QChar(0xD835));
    const struct
    {
        QString pattern;
        QString name;
        bool matches;
    } cases[] = {
        {QStringLiteral("*.txt"), pair + QStringLiteral(".txt"), true},
        {QStringLiteral("*x.txt"), pair + QStringLiteral("x.txt"), true},
        {QStringLiteral("*?.txt"), QStringLiteral("a") + pair + QStringLiteral(".txt"), true},
        {QStringLiteral("*??.txt"), pair + QStringLiteral(".txt"), false},
        {QStringLiteral("*?"), pair, true},
        {QStringLiteral("??"), pair, false},
        {QStringLiteral("a*?b"), QStringLiteral("a") + pair + pair + QStringLiteral("b"), true},
        {QStringLiteral("*") + pair, QStringLiteral("x") + pair, true},
        {QStringLiteral("*") + pair + QStringLiteral("*"), QStringLiteral("x.txt"), false},
        {QStringLiteral("?"), lone, true},
        {QStringLiteral("?.txt"), lone + QStringLiteral(".txt"), true},
        {QStringLiteral("??"), lone, false},
        {QStringLiteral("*.txt"), QStringLiteral("a.txt") + lone, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.matches)
            << c.pattern.toStdString() << " against " << c.name.toStdString();
    }
}

// Whatever follows the last '*' must end the name, and what comes before it the rest of the name.
TEST(MatchWildcardTest, TheLastStarSplitsTheName)
{
    const WildcardCase cases[] = {
        {"*a", "", false},
        {"*abc", "bc", false},
        {"a*bc", "abc", true},
        {"ab*bc", "abc", false},
        {"a*b*c", "abcbc", true},
        {"*7.CPP", "source_17.cpp", true},
        {"*7.CPP", "source_71.cpp", false},
        {"s*_*7.cpp", "source_7.cpp", true},
        {"s*_*7.cpp", "s_7.cpp", true},
        {"s*_*7.cpp", "s7.cpp", false},
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(MatchWildcard(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.matches)
            << c.pattern << " against " << c.name;
    }
}

TEST(MatchWildcardTest, LongNamesAreComparedWhole)
{
    const QString stem(400, QLatin1Char('x'));
    EXPECT_TRUE(MatchWildcard(QStringLiteral("*.log"), stem + QStringLiteral(".log")));
    EXPECT_FALSE(MatchWildcard(QStringLiteral("*.log"), stem + QStringLiteral(".txt")));
    EXPECT_FALSE(MatchWildcard(stem, stem + QStringLiteral("y")));
}

} // namespace
