/*
 * Checks how two option texts, the file type groups and the file list columns, are parsed, written
 * and validated. The first tests pass literal texts straight to the free parse and format
 * functions. The OptionListsTest ones go through CClientOptions on a registry store in a temporary
 * folder: they load, change and save a list, then read the stored text back past the options
 * object. Both texts have a default that stands in for an empty or invalid list, and several cases
 * follow when it takes over.
 */
#include "workspace/file_type_groups.h"

#include "fake_secret_store.h"
#include "foundation/registry_helpers.h"
#include "workspace/client_options.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Joins the groups into one text, so a single comparison covers their number, order and blanks: A
// with x and B with y give "[A|x][B|y]".
QString Groups(const QList<CFileTypeGroup>& groups)
{
    QStringList parts;
    for (const auto& g : groups)
        parts << QLatin1Char('[') + g.name + QLatin1Char('|') + g.patterns + QLatin1Char(']');
    return parts.join(QString());
}

TEST(FileTypeGroups, StoredTextsReadAsTheirGroups)
{
    // A group counts once its ")," is found, so the unfinished Docs after Source is dropped. The
    // first "(" parts name from patterns: "A(b(c)," gives A and "b(c". The end of the patterns is
    // trimmed once, blanks first and then semicolons: "  *.htm ; ;;  " loses its last two blanks,
    // then ";;", and keeps the "; " before them. Blanks in the name and at the start of the
    // patterns stay.
    const struct
    {
        const char* stored;
        const char* groups;
    } cases[] = {
        {"All Files(*.*),", "[All Files|*.*]"},
        {"All Files(*.*)", ""}, // the default text of a missing value has no "),"
        {"", ""},
        {"Source(*.c;*.h;),Docs(*.txt)", "[Source|*.c;*.h]"},
        {"All Files(*.*),Source(*.c;*.h),", "[All Files|*.*][Source|*.c;*.h]"},
        {" Web Files (  *.htm ; ;;  ),", "[ Web Files |  *.htm ; ]"},
        {"A(x;;\t ),", "[A|x]"},
        {"NoParen),", "[|NoParen]"},
        {"A(b(c),", "[A|b(c]"},
        {"Same(*.a),same(*.b),", "[Same|*.a][same|*.b]"},
        {"(*.x),", "[|*.x]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Groups(ParseFileTypeGroups(QString::fromUtf8(c.stored))), QString::fromUtf8(c.groups))
            << c.stored;
}

TEST(FileTypeGroups, WrittenWithACommaAfterEachGroupAndAnEmptyListAsAllFiles)
{
    // An empty list does not survive a round trip: this text reads back as one group.
    EXPECT_EQ(FormatFileTypeGroups({}), QStringLiteral("All Files(*.*),"));
    EXPECT_EQ(FormatFileTypeGroups({{"All Files", "*.*"}, {"Source", "*.c;*.h"}}),
        QStringLiteral("All Files(*.*),Source(*.c;*.h),"));
    // The blanks around the name and before the pattern must come back unchanged, or the lists
    // would differ.
    const QList<CFileTypeGroup> groups {{"Docs", "*.txt;*.md"}, {" Spaced ", " *.x"}};
    EXPECT_EQ(ParseFileTypeGroups(FormatFileTypeGroups(groups)), groups);
}

TEST(FileListColumns, StoredTextsReadAsOrderAndVisibility)
{
    // Positions without a group stay at 0 and 0. A valid list has ten different order numbers from
    // 0 to 9, so a repeated 1, a 10 or a -1 fails, and so does a leading "<0,0>", which hides the
    // first column. A visible value of 2 is kept as read and passes.
    const struct
    {
        const char* stored;
        std::vector<int> orders;
        std::vector<int> visible;
        bool valid;
    } cases[] = {
        {"<0,1><1,1><2,1><3,1><4,0><5,0><6,0><7,0><8,0><9,1>", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
            {1, 1, 1, 1, 0, 0, 0, 0, 0, 1}, true},
        // The default text of a missing value: seven groups, one with a stray comma.
        {"<0,1><1,1><2,1><3,1,><4,0><5,0><6,0>", {0, 1, 2, 3, 4, 5, 6, 0, 0, 0},
            {1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, false},
        {"<9,1><1,1><2,1><3,1><4,0><5,0><6,0><7,0><8,0><0,1>", {9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
            {1, 1, 1, 1, 0, 0, 0, 0, 0, 1}, true},
        {"<0,0><1,1><2,1><3,1><4,0><5,0><6,0><7,0><8,0><9,1>", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
            {0, 1, 1, 1, 0, 0, 0, 0, 0, 1}, false},
        {"  < 0 , 1 ><1,1><2,2><  3\t,1,><4,0><5,0><6,0><7,0><8,0><9,1>  ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
            {1, 1, 2, 1, 0, 0, 0, 0, 0, 1}, true},
        {"<0,1><1,1><1,1><3,1><4,0><5,0><6,0><7,0><8,0><9,1>", {0, 1, 1, 3, 4, 5, 6, 7, 8, 9},
            {1, 1, 1, 1, 0, 0, 0, 0, 0, 1}, false},
        {"<0,1><1,1><2,1><3,1><4,0><5,0><6,0><7,0><8,0><10,1>", {0, 1, 2, 3, 4, 5, 6, 7, 8, 10},
            {1, 1, 1, 1, 0, 0, 0, 0, 0, 1}, false},
        {"<0,1><x,1><2,1><3,1><4,0><5,0><6,0><7,0><8,0><-1,1>", {0, 0, 2, 3, 4, 5, 6, 7, 8, -1},
            {1, 1, 1, 1, 0, 0, 0, 0, 0, 1}, false},
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        // A group without its comma borrows the next group's: "<1 1><2," is order "1 1><2", read as 1.
        {"<0,1><1 1><2,1>", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    const auto titles = DefaultFileListColumns();
    for (const auto& c : cases) {
        const auto columns = ParseFileListColumns(QString::fromUtf8(c.stored));
        // Even the empty text has to give ten columns. A wrong size ends the test here, before the
        // loop indexes past the end.
        ASSERT_EQ(columns.size(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            // The text holds no titles; they come from the defaults by position, whatever the
            // order numbers say.
            EXPECT_EQ(columns[i].title, titles[i].title);
            EXPECT_EQ(columns[i].order, c.orders[i]) << c.stored << " position " << i;
            EXPECT_EQ(columns[i].visible, c.visible[i]) << c.stored << " position " << i;
        }
        EXPECT_EQ(IsValidFileListColumns(columns), c.valid) << c.stored;
    }
}

TEST(FileListColumns, WrittenInPositionOrderWithVisibleOnlyForOne)
{
    auto columns = DefaultFileListColumns();
    EXPECT_EQ(
        FormatFileListColumns(columns), QStringLiteral("<0,1><1,1><2,1><3,1><4,0><5,0><6,0><7,0><8,0><9,1>"));
    // A 2 counts as not equal to 1 and is written as 0, so the number itself is lost in the text.
    columns[2].visible = 2;
    // Exchanges the order numbers of the first and last column. The groups are still written by
    // position, so "<9,1>" opens the text instead of moving to its end.
    columns[0].order = 9;
    columns[9].order = 0;
    EXPECT_EQ(
        FormatFileListColumns(columns), QStringLiteral("<9,1><1,1><2,0><3,1><4,0><5,0><6,0><7,0><8,0><0,1>"));
    // Nine columns are refused although their order numbers, 9 and 1 to 8, neither repeat nor
    // leave the range.
    EXPECT_FALSE(IsValidFileListColumns(std::vector<CFileListColumn>(columns.begin(), columns.begin() + 9)));
}

// Members are built in the order they are declared: the store needs the folder's path, and the
// options need the store and the secrets. Keep that order when adding a member.
class OptionListsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};
    FakeSecretStore secrets;
    CClientOptions options {root, secrets};

    // Reads the store directly, so a test sees what was saved and not what the options hold in
    // memory. The fallback text keeps a missing value apart from an empty one.
    QString Stored(const char* name)
    {
        QString text;
        RegReadString(root, ExplorerSettingsKey, QLatin1String(name), text, QStringLiteral("<missing>"));
        return text;
    }
};

TEST_F(OptionListsTest, GroupsAreSetByNameWithoutRegardToCase)
{
    options.SetFileTypeGroup(QStringLiteral("Source"), QStringLiteral("*.c"));
    options.SetFileTypeGroup(QStringLiteral("Docs"), QStringLiteral("*.txt"));
    options.SetFileTypeGroup(QStringLiteral("SOURCE"), QStringLiteral("*.cpp;*.h"));
    // The third call matched "Source" and replaced both its name and its patterns at index 0, so
    // the count stays 2.
    ASSERT_EQ(options.GetFileTypeGroupCount(), 2);
    QString name, patterns;
    options.GetFileTypeGroup(0, name, patterns);
    EXPECT_EQ(name, QStringLiteral("SOURCE"));
    EXPECT_EQ(patterns, QStringLiteral("*.cpp;*.h"));
    EXPECT_THROW(options.GetFileTypeGroup(2, name, patterns), std::out_of_range);
    EXPECT_THROW(options.GetFileTypeGroup(-1, name, patterns), std::out_of_range);

    // Loaded groups of equal names stay apart; the last of them is the one that is replaced.
    ASSERT_TRUE(RegWriteString(root, ExplorerSettingsKey, QStringLiteral("File Types Exclude"),
        QStringLiteral("A(*.1),B(*.2),a(*.3),")));
    // Loading replaces the two groups set above; the text saved below has just the three loaded
    // ones.
    ASSERT_EQ(options.LoadFileTypeGroups(), 1);
    options.SetFileTypeGroup(QStringLiteral("A"), QStringLiteral("*.4"));
    ASSERT_EQ(options.SaveFileTypeGroups(), 1);
    EXPECT_EQ(Stored("File Types Exclude"), QStringLiteral("A(*.1),B(*.2),A(*.4),"));

    // Clearing leaves nothing to write, so the default text is saved, and loading it again gives
    // one group.
    options.ClearFileTypeGroups();
    ASSERT_EQ(options.SaveFileTypeGroups(), 1);
    EXPECT_EQ(Stored("File Types Exclude"), QStringLiteral("All Files(*.*),"));
    ASSERT_EQ(options.LoadFileTypeGroups(), 1);
    EXPECT_EQ(options.GetFileTypeGroupCount(), 1);
}

TEST_F(OptionListsTest, AMissingGroupValueLeavesTheListEmptyAndFailsTheRead)
{
    EXPECT_EQ(options.LoadFileTypeGroups(), 0);
    EXPECT_EQ(options.GetFileTypeGroupCount(), 0);
    // An empty value is still a value: the read succeeds with 1, yet yields no groups.
    ASSERT_TRUE(RegWriteString(root, ExplorerSettingsKey, QStringLiteral("File Types Exclude"), QString()));
    EXPECT_EQ(options.LoadFileTypeGroups(), 1);
    EXPECT_EQ(options.GetFileTypeGroupCount(), 0);
}

TEST_F(OptionListsTest, AnInvalidColumnListBecomesTheDefaultOnGetOrSave)
{
    EXPECT_EQ(options.LoadFileListColumns(), 0); // missing: read through the invalid default text
    std::vector<CFileListColumn> columns;
    options.GetFileListColumns(columns);
    EXPECT_EQ(columns, DefaultFileListColumns());

    auto hiddenName = DefaultFileListColumns();
    hiddenName[0].visible = 0;
    // Setting accepts the invalid list as it is; the replacement by the default shows up in the
    // saved text.
    options.SetFileListColumns(hiddenName);
    EXPECT_EQ(CClientOptions::IsValidFileListColumns(hiddenName), 0);
    ASSERT_EQ(options.SaveFileListColumns(), 1);
    EXPECT_EQ(
        Stored("FileListColumns"), QStringLiteral("<0,1><1,1><2,1><3,1><4,0><5,0><6,0><7,0><8,0><9,1>"));

    ASSERT_TRUE(RegWriteString(root, ExplorerSettingsKey, QStringLiteral("FileListColumns"),
        QStringLiteral("<9,1><1,1><2,2><3,1><4,0><5,0><6,0><7,0><8,0><0,1>")));
    ASSERT_EQ(options.LoadFileListColumns(), 1);
    options.GetFileListColumns(columns);
    EXPECT_EQ(columns[0].order, 9);
    EXPECT_EQ(columns[9].order, 0);
    // The 2 stays in memory after loading and turns into 0 in the text saved below.
    EXPECT_EQ(columns[2].visible, 2);
    ASSERT_EQ(options.SaveFileListColumns(), 1);
    EXPECT_EQ(
        Stored("FileListColumns"), QStringLiteral("<9,1><1,1><2,0><3,1><4,0><5,0><6,0><7,0><8,0><0,1>"));
}

} // namespace
