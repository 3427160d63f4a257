/*
 * Runs the registry helpers against a CRegistryStore that lives in a fresh temporary folder, so
 * each test begins with an empty hive. The readers return 1 or 0 and set their output either way,
 * to what was stored or to the caller's default. Reader tests plant raw values through the
 * fixture's Store, while the writer test fetches results with ReadValue, so reading and writing
 * are each checked against the stored form and not against one another.
 */
#include "foundation/registry_helpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>

namespace {

const QString Key = QStringLiteral("SOFTWARE\\Test\\Deep\\Levels");

class RegistryHelpersTest : public ::testing::Test
{
protected:
    // Declared before root, which takes its path on construction. Members are destroyed in reverse
    // order, so the folder outlives the store.
    QTemporaryDir dir;
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};

    // A failed ASSERT leaves only this helper: the test is marked as failed, but its body runs on.
    // Callers don't create Key first, so WriteValue has to add the missing levels.
    void Store(const QString& name, const RegistryValue& value)
    {
        ASSERT_TRUE(root.WriteValue(Key, name, value));
    }
};

TEST_F(RegistryHelpersTest, MissingKeyOrValueGivesTheDefaultAndZero)
{
    // The first pass has the key but not the value, the second has no key at all. Both must give
    // the same answers.
    for (const QString& key : {Key, QStringLiteral("SOFTWARE\\Nowhere")}) {
        if (key == Key) {
            ASSERT_EQ(RegEnsureKey(root, Key), 1);
        }
        // The starting values differ from the defaults below, so a reader that returns 0 without
        // setting its output is caught.
        uint32_t dword = 1;
        QString text = QStringLiteral("old");
        int flag = 5;
        int number = 5;
        EXPECT_EQ(RegReadDword(root, key, QStringLiteral("none"), dword, 77), 0);
        EXPECT_EQ(dword, 77u);
        EXPECT_EQ(RegReadString(root, key, QStringLiteral("none"), text, QStringLiteral("def")), 0);
        EXPECT_EQ(text, QStringLiteral("def"));
        EXPECT_EQ(RegReadBool(root, key, QStringLiteral("none"), flag, 1), 0);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(RegReadInt(root, key, QStringLiteral("none"), number, -3), 0);
        EXPECT_EQ(number, -3);
    }
    // The failed reads above must not have created the key. The next check shows that key lookup
    // ignores case.
    EXPECT_EQ(RegKeyExists(root, QStringLiteral("SOFTWARE\\Nowhere")), 0);
    EXPECT_EQ(RegKeyExists(root, QStringLiteral("software\\test\\DEEP")), 1);
}

TEST_F(RegistryHelpersTest, WritersCreateEveryMissingLevelAndUseTheirStoredForms)
{
    EXPECT_EQ(RegWriteDword(root, Key, QStringLiteral("d"), 8080), 1);
    EXPECT_EQ(RegWriteString(root, Key, QStringLiteral("s"), QStringLiteral("text")), 1);
    EXPECT_EQ(RegWriteInt(root, Key, QStringLiteral("i"), -5), 1);
    EXPECT_EQ(RegKeyExists(root, QStringLiteral("SOFTWARE\\Test")), 1);

    EXPECT_EQ(*root.ReadValue(Key, QStringLiteral("d")), RegistryValue::FromDword(8080));
    EXPECT_EQ(*root.ReadValue(Key, QStringLiteral("s")), RegistryValue::FromString(QStringLiteral("text")));
    // Integers are stored as decimal text, unlike the DWORD above, which keeps its numeric type.
    EXPECT_EQ(*root.ReadValue(Key, QStringLiteral("i")), RegistryValue::FromString(QStringLiteral("-5")));

    const struct
    {
        int flag;
        const char* stored;
    } bools[] = {{1, "TRUE"}, {0, "FALSE"}, {2, "FALSE"}, {-1, "FALSE"}};
    // Only exactly 1 is written as TRUE. Other nonzero flags such as 2 and -1 become FALSE, so
    // callers must normalise a flag before writing it.
    for (const auto& b : bools) {
        EXPECT_EQ(RegWriteBool(root, Key, QStringLiteral("b"), b.flag), 1);
        EXPECT_EQ(*root.ReadValue(Key, QStringLiteral("b")),
            RegistryValue::FromString(QString::fromLatin1(b.stored)))
            << b.flag;
    }
    // The C++ literal holds two backslashes in a row, that is, an empty level name, and the write
    // is refused with 0.
    EXPECT_EQ(
        RegWriteString(root, QStringLiteral("Bad\\\\Key"), QStringLiteral("s"), QStringLiteral("x")), 0);
}

TEST_F(RegistryHelpersTest, BooleansReadTrueOrFalseInAnyCaseAndAnythingElseAsTheDefault)
{
    // A value that fits but isn't a known word gives the default and still returns 1: "yes" sets
    // the flag to 7 with result 1. Only a text too long for the buffer returns 0, so the result
    // alone doesn't tell whether the flag came from the registry.
    const struct
    {
        const char* stored;
        int expected;
        int result;
    } cases[] = {
        {"TRUE", 1, 1}, {"true", 1, 1}, {"tRuE", 1, 1}, {"FALSE", 0, 1}, {"false", 0, 1}, {"1", 7, 1},
        {"yes", 7, 1}, {"", 7, 1}, {"TRUE ", 7, 1},
        {"123456789", 7, 1}, // nine units and the terminator fill the buffer
        {"1234567890", 7, 0}, // ten units do not fit
    };
    for (const auto& c : cases) {
        Store(QStringLiteral("b"), RegistryValue::FromString(QString::fromLatin1(c.stored)));
        int flag = -1;
        EXPECT_EQ(RegReadBool(root, Key, QStringLiteral("b"), flag, 7), c.result) << c.stored;
        EXPECT_EQ(flag, c.expected) << c.stored;
    }
}

TEST_F(RegistryHelpersTest, IntegersReadTheirLeadingNumberLikeWtol)
{
    // Leading blanks are skipped, then one sign is taken, then digits up to the first other
    // character. "- 3" gives 0 because a blank follows the sign, and numbers out of range stop at
    // the limits of int. The default 99 never appears: text without a number reads as 0 with
    // result 1.
    const struct
    {
        const char* stored;
        int expected;
    } cases[] = {
        {"42", 42},
        {"42abc", 42},
        {"abc", 0},
        {"", 0},
        {"  -17", -17},
        {"+5", 5},
        {"\t8 9", 8},
        {"- 3", 0},
        {"8421504", 8421504},
        {"99999999999", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) {
        Store(QStringLiteral("i"), RegistryValue::FromString(QString::fromLatin1(c.stored)));
        int number = -1;
        EXPECT_EQ(RegReadInt(root, Key, QStringLiteral("i"), number, 99), 1) << c.stored;
        EXPECT_EQ(number, c.expected) << c.stored;
    }
}

TEST_F(RegistryHelpersTest, ReadersIgnoreTheTypeAndRefuseValuesLargerThanTheirBuffer)
{
    uint32_t dword = 0;
    // "1" is stored as one UTF-16 unit and its terminator, the bytes 31 00 00 00, which exactly
    // fill a DWORD and read as 0x31. "12" below takes six bytes and is refused.
    Store(QStringLiteral("v"), RegistryValue::FromString(QStringLiteral("1")));
    EXPECT_EQ(RegReadDword(root, Key, QStringLiteral("v"), dword, 9), 1);
    EXPECT_EQ(dword, 0x31u);
    // Two bytes are enough: they become the low half, and the upper half reads as zero.
    Store(QStringLiteral("v"), RegistryValue::FromBinary(QByteArray("\x34\x12", 2)));
    EXPECT_EQ(RegReadDword(root, Key, QStringLiteral("v"), dword, 9), 1);
    EXPECT_EQ(dword, 0x1234u);
    Store(QStringLiteral("v"), RegistryValue::FromString(QStringLiteral("12")));
    EXPECT_EQ(RegReadDword(root, Key, QStringLiteral("v"), dword, 9), 0);
    EXPECT_EQ(dword, 9u);

    QString text;
    // The bytes 41 00 00 00 read as the unit for "A" followed by a zero unit, which ends the text.
    Store(QStringLiteral("v"), RegistryValue::FromDword(0x41));
    EXPECT_EQ(RegReadString(root, Key, QStringLiteral("v"), text, QString()), 1);
    EXPECT_EQ(text, QStringLiteral("A"));

    // With the terminator this makes 2048 units, or 4096 bytes, the most that fits. One more
    // character needs 4098 bytes and gives the default.
    Store(QStringLiteral("v"), RegistryValue::FromString(QString(2047, QLatin1Char('x'))));
    EXPECT_EQ(RegReadString(root, Key, QStringLiteral("v"), text, QStringLiteral("def")), 1);
    EXPECT_EQ(text.size(), 2047);
    Store(QStringLiteral("v"), RegistryValue::FromString(QString(2048, QLatin1Char('x'))));
    EXPECT_EQ(RegReadString(root, Key, QStringLiteral("v"), text, QStringLiteral("def")), 0);
    EXPECT_EQ(text, QStringLiteral("def"));

    // A value that fills the buffer exactly without a terminator still reads as a whole text.
    QByteArray full;
    for (int i = 0; i < 2048; ++i)
        full.append("y\0", 2);
    // Built from raw bytes because FromString would add a terminator and push the value past the
    // limit.
    Store(QStringLiteral("v"), RegistryValue {1, full});
    EXPECT_EQ(RegReadString(root, Key, QStringLiteral("v"), text, QString()), 1);
    EXPECT_EQ(text, QString(2048, QLatin1Char('y')));

    // The text ends at its first zero unit.
    Store(QStringLiteral("v"),
        RegistryValue::FromString(QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd")));
    EXPECT_EQ(RegReadString(root, Key, QStringLiteral("v"), text, QString()), 1);
    EXPECT_EQ(text, QStringLiteral("ab"));
}

} // namespace
