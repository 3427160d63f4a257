#include "operations/unknown_base_common_version.h"

#include <gtest/gtest.h>

namespace {

// The common version is one both the copy and the server's newest descend from, as this client's own
// record proves it: below the copy's recorded base (which the server no longer holds as recorded),
// the version a roll back went back to. No number the server gives (where a check out or an unshelve
// started, the base's number given out again) is taken for it: where the History names no roll back
// below the proven base, or there is no proven base, none.
TEST(UnknownBaseCommonVersionTest, IsAVersionTheRecordProvesBothSidesDescendFromOrNone)
{
    struct Case
    {
        const char* name;
        uint64_t provenBase;
        uint64_t theirs;
        std::vector<uint64_t> rolledBackTo;
        uint64_t common;
    };
    const Case cases[] = {
        {"the base's number given out again after a roll back below it", 3, 3, {1}, 1},
        {"rolled back below the base, one check in since", 3, 2, {1}, 1},
        {"rolled back twice: the lower one", 5, 4, {3, 2}, 2},
        {"rolled back, nothing checked in since", 3, 1, {1}, 1},
        {"no roll back: the server's version of the base's number is another", 2, 3, {}, 0},
        {"above the newest with no roll back listed", 3, 2, {}, 0},
        {"rolled back to the base's own number", 3, 4, {3}, 0},
        {"rolled back above the base", 3, 6, {5}, 0},
        {"no proven base (an unshelve's or a kept copy's), whatever the History lists", 0, 3, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnknownBaseCommonVersion::Choose(c.provenBase, c.theirs, c.rolledBackTo), c.common);
    }
}

} // namespace
