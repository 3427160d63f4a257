#include "operations/unknown_base_common_version.h"

#include <gtest/gtest.h>

namespace {

// The common version is one both the copy (made from the check out's version) and the server's
// newest descend from; where the History names no roll back that explains a gap, none.
TEST(UnknownBaseCommonVersionTest, IsAVersionBothSidesDescendFromOrNone)
{
    struct Case
    {
        const char* name;
        uint64_t checkedOut;
        uint64_t theirs;
        std::vector<uint64_t> rolledBackTo;
        uint64_t common;
    };
    const Case cases[] = {
        {"others checked in since the check out", 2, 3, {}, 2},
        {"the check out of the newest", 3, 3, {}, 3},
        {"rolled back below the check out, the number given out again", 3, 3, {1}, 1},
        {"rolled back below the check out, one check in since", 3, 2, {1}, 1},
        {"rolled back twice: the lower one", 5, 4, {3, 2}, 2},
        {"rolled back to the check out's own version", 3, 4, {3}, 3},
        {"rolled back above the check out", 3, 6, {5}, 3},
        {"rolled back, nothing checked in since", 3, 1, {1}, 1},
        {"above the newest with no roll back listed", 3, 2, {}, 0},
        {"the check out's version not known", 0, 3, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnknownBaseCommonVersion::Choose(c.checkedOut, c.theirs, c.rolledBackTo), c.common);
    }
}

} // namespace
