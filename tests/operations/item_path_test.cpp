#include "operations/item_path.h"

#include <gtest/gtest.h>

namespace {

// A path given whole or as folder and name reads back as the one text; a list gives its paths back in
// the order they were added, however their folders come and go.
TEST(ItemPathTest, PathsReadBackWholeAloneAndInAList)
{
    const struct
    {
        CItemPath path;
        const char* text;
    } cases[] = {
        {QStringLiteral("$/a/b.txt"), "$/a/b.txt"},
        {CItemPath(QStringLiteral("$/a"), QStringLiteral("b.txt")), "$/a/b.txt"},
        {CItemPath(QStringLiteral("$/"), QStringLiteral("top.txt")), "$/top.txt"},
        {CItemPath(QStringLiteral("$/a"), QStringLiteral("c.txt")), "$/a/c.txt"},
        {QStringLiteral("$/loose.txt"), "$/loose.txt"},
        {CItemPath(QStringLiteral("$/a"), QStringLiteral("d.txt")), "$/a/d.txt"},
    };
    CItemPathList list;
    QStringList texts;
    for (const auto& c : cases) {
        EXPECT_EQ(c.path.Text(), QString::fromUtf8(c.text));
        list.Append(c.path);
        texts << QString::fromUtf8(c.text);
    }
    EXPECT_EQ(list.Texts(), texts);

    // Lists join in order, whole paths and folders alike.
    CItemPathList joined(QStringList {QStringLiteral("$/first.txt")});
    joined.Append(list);
    joined.Append(CItemPathList(QStringList {QStringLiteral("$/last.txt")}));
    EXPECT_EQ(joined.Texts(),
        QStringList {QStringLiteral("$/first.txt")} + texts + QStringList {QStringLiteral("$/last.txt")});
    EXPECT_TRUE(CItemPathList().IsEmpty());
    EXPECT_TRUE(CItemPathList().Texts().isEmpty());
}

} // namespace
