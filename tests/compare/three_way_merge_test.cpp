#include "compare/three_way_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

TEST(ThreeWayMergeTest, ChangesOnOneSideOrAlikeMergeAndOverlappingOnesConflict)
{
    struct Case
    {
        const char* name;
        QByteArray base;
        QByteArray theirs;
        QByteArray yours;
        EThreeWayMerge expected;
        QByteArray merged; // for Clean
    };
    const QByteArray base = "1\n2\n3\n4\n5\n6\n";
    const Case cases[] = {
        {"nothing changed", base, base, base, EThreeWayMerge::Clean, base},
        {"theirs only", base, "1\n2\nthree\n4\n5\n6\n", base, EThreeWayMerge::Clean,
            "1\n2\nthree\n4\n5\n6\n"},
        {"yours only", base, base, "1\n2\n3\n4\n5\nsix\n", EThreeWayMerge::Clean, "1\n2\n3\n4\n5\nsix\n"},
        {"apart", base, "one\n2\n3\n4\n5\n6\n", "1\n2\n3\n4\n5\nsix\n", EThreeWayMerge::Clean,
            "one\n2\n3\n4\n5\nsix\n"},
        {"the same change on both", base, "1\n2\nthree\n4\n5\n6\n", "1\n2\nthree\n4\n5\n6\n",
            EThreeWayMerge::Clean, "1\n2\nthree\n4\n5\n6\n"},
        {"insert at the top and append at the end", base, "0\n1\n2\n3\n4\n5\n6\n", "1\n2\n3\n4\n5\n6\n7\n",
            EThreeWayMerge::Clean, "0\n1\n2\n3\n4\n5\n6\n7\n"},
        {"delete on one side, change elsewhere on the other", base, "1\n2\n4\n5\n6\n", "1\n2\n3\n4\n5\nsix\n",
            EThreeWayMerge::Clean, "1\n2\n4\n5\nsix\n"},
        {"last line without its line end", "a\nm\nb", "A\nm\nb", "a\nm\nB", EThreeWayMerge::Clean, "A\nm\nB"},
        {"last line without its line end gains one on one side", "a\nb", "a\nb\n", "A\nb",
            EThreeWayMerge::Conflict, {}},
        {"a line end added at the end on one side", "a\nm\nb", "A\nm\nb", "a\nm\nb\n", EThreeWayMerge::Clean,
            "A\nm\nb\n"},
        {"empty files", "", "", "", EThreeWayMerge::Clean, ""},
        {"from nothing", "", "", "new\n", EThreeWayMerge::Clean, "new\n"},
        {"everything deleted on one side", base, "", base, EThreeWayMerge::Clean, ""},
        {"the same line deleted on both", base, "1\n2\n4\n5\n6\n", "1\n2\n4\n5\n6\n", EThreeWayMerge::Clean,
            "1\n2\n4\n5\n6\n"},
        {"different texts from nothing", "", "a\n", "b\n", EThreeWayMerge::Conflict, {}},
        {"the same line changed differently", base, "1\n2\nthree\n4\n5\n6\n", "1\n2\nTHREE\n4\n5\n6\n",
            EThreeWayMerge::Conflict, {}},
        // Changes that touch, as in other three-way merges, need a person to look.
        {"neighbouring lines changed on each side", base, "1\n2\nthree\n4\n5\n6\n", "1\n2\n3\nfour\n5\n6\n",
            EThreeWayMerge::Conflict, {}},
        {"different lines inserted at one place", base, "1\n2\n3\nx\n4\n5\n6\n", "1\n2\n3\ny\n4\n5\n6\n",
            EThreeWayMerge::Conflict, {}},
        {"deleted on one side, changed on the other", base, "1\n2\n4\n5\n6\n", "1\n2\nthree\n4\n5\n6\n",
            EThreeWayMerge::Conflict, {}},
        // Converted line ends change every line: never merged by guessing.
        {"line ends converted on one side", "a\nb\nc\n", "a\nB\nc\n", "a\r\nb\r\nc\r\n",
            EThreeWayMerge::Conflict, {}},
        {"a NUL byte in theirs", base, QByteArray("1\n2\0\n", 5), base, EThreeWayMerge::NotText, {}},
        {"a NUL byte in the base", QByteArray("\0", 1), base, base, EThreeWayMerge::NotText, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray merged = "untouched";
        EXPECT_EQ(MergeThreeWayText(c.base, c.theirs, c.yours, merged), c.expected);
        if (c.expected == EThreeWayMerge::Clean)
            EXPECT_EQ(merged, c.merged);
    }
}

// Many random pairs of edits that leave at least one line between them: each merges cleanly into
// both sets of edits, whichever side is called theirs.
TEST(ThreeWayMergeTest, EditsApartAlwaysMergeIntoBoth)
{
    std::mt19937 random(49);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int lines = static_cast<int>(random() % 40);
        QByteArray base;
        QByteArray theirs;
        QByteArray yours;
        QByteArray expected;
        int fresh = 0;
        for (int at = 0; at <= lines;) {
            if (random() % 3 == 0) {
                const int deleted = std::min(static_cast<int>(random() % 4), lines - at);
                const int inserted = static_cast<int>(random() % 4);
                QByteArray& side = random() % 2 == 0 ? theirs : yours;
                QByteArray& other = &side == &theirs ? yours : theirs;
                for (int k = 0; k < deleted; ++k) {
                    const QByteArray line = "base " + QByteArray::number(at + k) + '\n';
                    base += line;
                    other += line;
                }
                for (int k = 0; k < inserted; ++k) {
                    const QByteArray line = "new " + QByteArray::number(++fresh) + '\n';
                    side += line;
                    expected += line;
                }
                at += deleted;
            }
            if (at < lines) { // a line both keep
                const QByteArray line = "base " + QByteArray::number(at) + '\n';
                base += line;
                theirs += line;
                yours += line;
                expected += line;
            }
            ++at;
        }
        QByteArray merged;
        ASSERT_EQ(MergeThreeWayText(base, theirs, yours, merged), EThreeWayMerge::Clean)
            << base.toStdString() << "--\n"
            << theirs.toStdString() << "--\n"
            << yours.toStdString();
        EXPECT_EQ(merged, expected);
        ASSERT_EQ(MergeThreeWayText(base, yours, theirs, merged), EThreeWayMerge::Clean);
        EXPECT_EQ(merged, expected);
    }
}

} // namespace
