// The label rows' pictures are the program's own painted icons, one per index.
#include "dialogs/labels/label_icons.h"

#include <gtest/gtest.h>

namespace {

TEST(LabelIconsTest, EveryIndexHasAPaintedIconAndOthersNone)
{
    for (int index = LabelIconKind::File; index <= LabelIconKind::InheritedPinned; ++index)
        EXPECT_FALSE(LabelRowIcon(index).pixmap(16, 16).isNull()) << index;
    EXPECT_TRUE(LabelRowIcon(-1).isNull());
    EXPECT_TRUE(LabelRowIcon(5).isNull());
}

} // namespace
