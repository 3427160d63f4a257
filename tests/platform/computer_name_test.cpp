/*
 * Checks the rule that turns a host name into a computer name, first on fixed examples and then on
 * the machine's own host name.
 */
#include "platform/computer_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ComputerNameTest, HostNameUpToTheFirstDotUpperCaseAtMostFifteen)
{
    const struct
    {
        const char* host;
        const char* name;
    } cases[] = {
        {"build-box.example.org", "BUILD-BOX"},
        {"laptop", "LAPTOP"},
        {"averyveryverylonghostname.lan", "AVERYVERYVERYLO"},
        {".hidden", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputerNameFromHostName(QString::fromLatin1(c.host)), QString::fromLatin1(c.name))
            << c.host;
}

TEST(ComputerNameTest, LocalNameFollowsTheRule)
{
    // One byte less than the zeroed buffer is offered, so a host name cut to fit still ends in a
    // zero byte.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(GetLocalComputerName(), ComputerNameFromHostName(QString::fromLocal8Bit(host)));
    EXPECT_LE(GetLocalComputerName().size(), MaxComputerNameLength);
}
