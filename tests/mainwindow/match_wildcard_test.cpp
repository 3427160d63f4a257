#include "mainwindow/match_wildcard.h"

#include <QRandomGenerator>
#include <QStringList>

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
// a lone surrogate is one character too. A star takes whole characters: it never stops between the
// two units of a pair, leaving the second one to match by itself. (U+1D49C is written as its UTF-16
// units.)
TEST(MatchWildcardTest, SurrogatePairsAreOneCharacter)
{
    const QString pair = QString::fromUtf8("\xF0\x9D\x92\x9C");
    const QString lone(QChar(0xD835));
    const QString loneLow = pair.right(1);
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
        {QStringLiteral("*") + loneLow, pair, false},
        {QStringLiteral("?*") + loneLow, QStringLiteral("x") + pair, false},
        {QStringLiteral("*") + loneLow + QStringLiteral("?"), pair + pair + QStringLiteral("x"), false},
        {QStringLiteral("*") + loneLow, QStringLiteral("x") + loneLow, true},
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

// A pattern of '*' and plain characters is matched by its fixed runs (the name's length, its ends, the
// runs between searched for in order); every answer must be the character by character match's.
TEST(MatchWildcardTest, TheFixedRunsGiveTheCharacterwiseAnswers)
{
    const QString pair = QString::fromUtf8("\xF0\x9D\x92\x9C"); // U+1D49C, two units
    const struct
    {
        QString pattern;
        QString name;
        bool matches;
    } cases[] = {
        // What the search makes of typed text, and several stars.
        {QStringLiteral("*SOURCE_12*"), QStringLiteral("source_123.cpp"), true},
        {QStringLiteral("*SOURCE_12*"), QStringLiteral("source_1.cpp"), false},
        {QStringLiteral("*SOURCE_12*"), QStringLiteral("my_source_12"), true},
        {QStringLiteral("*handler_number_1*"), QStringLiteral("Handler_Number_17.h"), true},
        {QStringLiteral("*readme*"), QStringLiteral("README"), true},
        {QStringLiteral("*a*b*c*"), QStringLiteral("xcxbxa"), false},
        {QStringLiteral("*a*b*c*"), QStringLiteral("abc"), true},
        {QStringLiteral("*ab*ab*"), QStringLiteral("abab"), true},
        {QStringLiteral("*ab*ab*"), QStringLiteral("aba"), false},
        {QStringLiteral("*aba*ba*"), QStringLiteral("abab"), false},
        {QStringLiteral("*aba*ba*"), QStringLiteral("abababa"), true},
        {QStringLiteral("x*long_run*y"), QStringLiteral("x_long_run_y"), true},
        {QStringLiteral("x*a*long_run*y"), QStringLiteral("x_long_run_a_y"), false},
        {QStringLiteral("ab*ba"), QStringLiteral("aba"), false},
        {QStringLiteral("ab*ba"), QStringLiteral("abba"), true},
        // Empty fixed runs: stars side by side, at the ends, alone.
        {QStringLiteral("**a***b**"), QStringLiteral("xaxbx"), true},
        {QStringLiteral("a**"), QStringLiteral("A"), true},
        {QStringLiteral("***"), QString(), true},
        {QStringLiteral("a***b"), QStringLiteral("ba"), false},
        // '?' next to '*' takes whole characters.
        {QStringLiteral("*?src*"), QStringLiteral("src"), false},
        {QStringLiteral("*?src*"), QStringLiteral("xsrc"), true},
        {QStringLiteral("*src?*"), pair + QStringLiteral("src") + pair, true},
        {QStringLiteral("*?*?*"), pair, false},
        // Names shorter than the fixed text, and names the runs would have to overlap in.
        {QStringLiteral("*readme*"), QStringLiteral("readm"), false},
        {QStringLiteral("read*me"), QStringLiteral("readme"), true},
        {QStringLiteral("read*dme"), QStringLiteral("readme"), false},
        {QStringLiteral("*abc*def*"), QStringLiteral("abcdf"), false},
        {QString(), QStringLiteral("a"), false},
        // Letters beyond ASCII fold, also into ASCII (long s, Kelvin sign) and from the upper case.
        {QStringLiteral("*ОТЧЁТ*"), QStringLiteral("годовой_отчёт.doc"), true},
        {QStringLiteral("*SOURCE*"), QString::fromUtf8("\xC5\xBFource.cpp"), true},
        {QStringLiteral("*kb*"),
            QString::fromUtf8("\xE2\x84\xAA"
                              "B"),
            true},
        {QStringLiteral("*ΣΟΦ*"), QStringLiteral("σοφία"), true},
        {QStringLiteral("*straße*"), QStringLiteral("STRASSE"), false},
        {QString::fromUtf8("*\xE1\xBA\x9E*"), QStringLiteral("straße"), true},
        // A run never matches half of a surrogate pair; a pair or a lone surrogate in the pattern is one
        // character.
        {QStringLiteral("*a*"), pair, false},
        {QStringLiteral("*") + pair + QStringLiteral("*"), QStringLiteral("x") + pair + QStringLiteral("y"),
            true},
        {QStringLiteral("*x*"), pair + QStringLiteral("X") + pair, true},
        {QStringLiteral("*") + pair.left(1) + QStringLiteral("*"), QStringLiteral("x") + pair.left(1), true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(MatchWildcardCharacterwise(c.pattern, c.name), c.matches)
            << c.pattern.toStdString() << " against " << c.name.toStdString();
        EXPECT_EQ(CWildcardPattern(c.pattern).Matches(c.name), c.matches)
            << c.pattern.toStdString() << " against " << c.name.toStdString();
    }
}

// The same agreement over random patterns and names of letters that fold (Kelvin sign, long s, Greek
// sigma's three forms, a pair of surrogates).
TEST(MatchWildcardTest, TheFixedRunsAgreeWithTheCharacterwiseMatchOnRandomTexts)
{
    QRandomGenerator random(20261216);
    const QString pair = QString::fromUtf8("\xF0\x9D\x92\x9C");
    const QStringList patternAlphabet = {QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("s"),
        QStringLiteral("Σ"), QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("?")};
    const QStringList nameAlphabet
        = {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("k"), QString(QChar(0x212A)),
            QString(QChar(0x17F)), QStringLiteral("S"), QStringLiteral("σ"), QStringLiteral("ς"), pair};
    const auto randomText = [&](const QStringList& alphabet, int maxLength) {
        QString text;
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(int(alphabet.size()))];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString pattern = randomText(patternAlphabet, 8);
        const QString name = randomText(nameAlphabet, 10);
        ASSERT_EQ(CWildcardPattern(pattern).Matches(name), MatchWildcardCharacterwise(pattern, name))
            << "pattern " << pattern.toStdString() << " name " << name.toStdString();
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
