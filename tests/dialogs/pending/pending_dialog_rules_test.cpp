/*
 * Checks the rules behind the add, shelve and unshelve dialogs by calling them directly, with
 * neither a server nor the main window. Most cases are tables of inputs and expected answers; a
 * few build a dialog with no parent and read its controls. The unshelve rule gets its knowledge of
 * the workspace through two callbacks, which the test fills from a small set and map. Its output
 * arguments are reused from call to call, so later checks also show that old results are cleared.
 */
#include "dialogs/pending/add_files_browser.h"
#include "dialogs/pending/add_item_dialogs.h"
#include "dialogs/pending/pending_commands.h"
#include "dialogs/pending/shelve_dialogs.h"
#include "dialogs/pending/unshelve_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(AddFilesFilterTest, ListsOnlyAddableFilesOfTheChosenType)
{
    const QSet<QString> project {QStringLiteral("readme.txt")};
    const QStringList all = TypeFilterPatterns(QStringLiteral("All Files (*.*)"));
    // The pattern list ends in a semicolon on purpose: the empty piece behind it must not become a
    // pattern, so exactly two remain.
    const QStringList sources = TypeFilterPatterns(QStringLiteral("Sources (*.cpp;*.h;)"));
    const struct
    {
        const char* name;
        bool folder;
        // Only refers to one of the two lists above, which therefore have to outlive the table.
        const QStringList& patterns;
        bool shown;
    } cases[] = {
        {"main.cpp", false, all, true},
        {"Makefile", false, all, true}, // "*.*" takes names without a dot too
        {"src", true, all, false},
        {"README.TXT", false, all, false}, // the project holds it, in another case
        {"vssver2.scc", false, all, false},
        {"MSSCCPRJ.SCC", false, all, false},
        {"BVTK.scc", false, all, false},
        {"vssver.scc", false, all, false},
        {"main.cpp", false, sources, true},
        {"util.H", false, sources, true},
        {"notes.txt", false, sources, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAddableFile(QString::fromLatin1(c.name), c.folder, c.patterns, project), c.shown)
            << c.name;
    // With an empty set the same readme.txt that the project held above is offered again.
    EXPECT_TRUE(IsAddableFile("readme.txt", false, all, {})) << "a project the cache lacks hides nothing";
    EXPECT_EQ(sources, (QStringList {"*.cpp", "*.h"}));
}

// The last two rows spell an accented letter as two UTF-8 bytes, so the name must be read with
// fromUtf8. It is refused for both kinds: only plain letters and digits count, plus blanks for a
// group.
TEST(AddFileGroupNameTest, GroupsTakeBlanksTypesOnlyLettersAndDigits)
{
    const struct
    {
        const char* name;
        bool group;
        bool accepted;
        // Compared only for refused names; the empty text in the accepted rows is a filler.
        const char* message;
    } cases[] = {
        {"Web Pages", true, true, ""},
        {" Web2 ", true, true, ""},
        {"C++", true, false, "Please input letters, numbers or space."},
        {"Web Pages", false, false, "Please input letters or numbers."},
        {"html5", false, true, ""},
        {"caf\xc3\xa9", true, false, "Please input letters, numbers or space."},
        {"caf\xc3\xa9", false, false, "Please input letters or numbers."},
    };
    for (const auto& c : cases) {
        QString message;
        EXPECT_EQ(
            CDialogAddFileGroup::IsAcceptableName(QString::fromUtf8(c.name), c.group, message), c.accepted)
            << c.name;
        if (!c.accepted) {
            EXPECT_EQ(message, QString::fromLatin1(c.message)) << c.name;
        }
    }
}

TEST(AddItemDialogsTest, FolderLabelFileTypeAndRecursive)
{
    // The root already ends in a slash, so none is added; in the next case the local folder's
    // trailing slash must not produce an empty last name.
    EXPECT_EQ(CDialogAddFolder::NewProjectPath("$/", "/home/u/lib"), "$/lib");
    EXPECT_EQ(CDialogAddFolder::NewProjectPath("$/A", "/home/u/lib/"), "$/A/lib");
    // Both values are tried so that a dialog ignoring its argument fails one of the rounds.
    for (const bool recursive : {true, false}) {
        CDialogAddFolder folder("$/A", "/home/u/lib", recursive, nullptr);
        EXPECT_EQ(folder.findChild<QLabel*>("c1189")->text(), "Co&mment   $/A/lib");
        EXPECT_EQ(folder.Recursive(), recursive);
        EXPECT_EQ(folder.FileType(), AddFileType::AutoDetect);
        EXPECT_EQ(folder.findChild<QComboBox*>("c1174")->itemText(1), "Mergable");
    }
    CDialogAddFile file(nullptr);
    EXPECT_EQ(file.FileType(), AddFileType::AutoDetect);
    CDialogAddFileGroup group(false, nullptr);
    EXPECT_EQ(group.windowTitle(), "Add File Type");
    auto* ok = group.findChild<QPushButton*>("c1");
    EXPECT_FALSE(ok->isEnabled());
    // setText raises textChanged but not textEdited, so the button has to follow the former.
    group.findChild<QLineEdit*>("c1010")->setText("   ");
    EXPECT_FALSE(ok->isEnabled()) << "blanks only";
    group.findChild<QLineEdit*>("c1010")->setText(" x ");
    EXPECT_TRUE(ok->isEnabled());
}

TEST(ShelveFolderPartTest, KeepsTheSeparatorAfterAOneCharacterFolder)
{
    // Cutting before the last slash would leave a bare "$" here, and nothing at all for "/a.txt";
    // for deeper paths the slash goes.
    EXPECT_EQ(ShelveFolderPart("$/a.txt"), "$/");
    EXPECT_EQ(ShelveFolderPart("$/p/q/a.txt"), "$/p/q");
    EXPECT_EQ(ShelveFolderPart("/a.txt"), "/");
    EXPECT_EQ(ShelveFolderPart("/w/p/a.txt"), "/w/p");
    EXPECT_EQ(ShelveFolderPart("C:\\w\\a.txt"), "C:\\w");
}

// The key is what comes back beside the local path in the targets, so it ties each result to its
// input.
CShelvedItemRecord Shelved(int key, const char* path)
{
    CShelvedItemRecord file;
    file.value1 = key;
    file.serverPath = QString::fromLatin1(path);
    return file;
}

// For "$/a/b/c.txt" the search climbs past "$/a/b" and "$/a" to "$/", whose folder is "/w", and
// then appends the names it climbed over: "/w/a/b/c.txt".
TEST(UnshelveTargetsTest, NearestCachedProjectsWorkingFolderAndTheNamesBetween)
{
    const QSet<QString> known {"$/", "$/x", "$/x/y"};
    // "$/x" is known but has no entry, which is the failing case below; the trailing slash of
    // "/xy/" must not be doubled in "/xy/z.txt".
    const std::map<QString, QString> folders {{"$/", "/w"}, {"$/x/y", "/xy/"}};
    QStringList asked;
    CUnshelveTargetLookup lookup;
    lookup.projectKnown = [&](const QString& project) { return known.contains(project); };
    lookup.ensureWorkingFolder = [&](const QString& project) {
        asked << project;
        const auto found = folders.find(project);
        return found != folders.end() ? found->second : QString();
    };
    CKeyedTextArray targets;
    QString message;
    ASSERT_TRUE(
        BuildUnshelveTargets({Shelved(7, "$/x/y/z.txt"), Shelved(3, "$/a/b/c.txt"), Shelved(4, "$/root.txt")},
            lookup, targets, message));
    const CKeyedTextArray expected {{3, "/w/a/b/c.txt"}, {4, "/w/root.txt"}, {7, "/xy/z.txt"}};
    EXPECT_EQ(targets, expected) << "sorted by server path; $/a and $/a/b are not cached";

    // A project without a working folder stops everything without a message of its own.
    EXPECT_FALSE(BuildUnshelveTargets({Shelved(1, "$/x/q.txt")}, lookup, targets, message));
    EXPECT_TRUE(message.isEmpty());
    // The list still held three targets from the call before, so a failing call has to empty it.
    EXPECT_TRUE(targets.empty());

    // Names from the server become local components only through the name checks.
    for (const char* hostile : {"$/a/../../etc/passwd", "$/..", "$/a/b\nc.txt", "$/a/b\\..\\c"}) {
        // The good file comes first in the list, yet one bad name refuses the whole set and leaves
        // no partial targets.
        EXPECT_FALSE(
            BuildUnshelveTargets({Shelved(1, "$/fine.txt"), Shelved(2, hostile)}, lookup, targets, message))
            << hostile;
        EXPECT_TRUE(targets.empty());
        EXPECT_TRUE(message.contains("nothing was unshelved")) << message.toStdString();
    }
}

} // namespace

namespace {

CPendingCheckin PendingAt(uint64_t id, const char* path)
{
    CPendingCheckin record;
    record.itemId = id;
    record.serverPath = QString::fromLatin1(path);
    return record;
}

// In the items a leading 1 means names chosen in the file list and 0 means the project itself.
// Names and projects match without regard to case.
TEST(ShelveSelectionTest, FileListNamesOrTheProjectAndBelow)
{
    const CPendingCheckinArray all {PendingAt(1, "$/a.txt"), PendingAt(2, "$/P/Read.me"),
        PendingAt(3, "$/P/sub/x.c"), PendingAt(4, "$/Px/y.c")};
    const auto ids = [&](const QString& project, const CCommandItems& items) {
        std::vector<uint64_t> chosen;
        for (const CPendingCheckin& record : PendingRecordsToCheck(all, project, items))
            chosen.push_back(record.itemId);
        return chosen;
    };
    EXPECT_EQ(ids("$/p", {1, {"READ.ME", "missing.txt"}}), std::vector<uint64_t> {2});
    EXPECT_EQ(ids("$/", {1, {"a.txt"}}), std::vector<uint64_t> {1});
    // A file list with no chosen names selects nothing, rather than falling back to the whole
    // project.
    EXPECT_TRUE(ids("$/P", {1, {}}).empty());
    EXPECT_EQ(ids("$/", {0, {}}), (std::vector<uint64_t> {1, 2, 3, 4}));
    EXPECT_EQ(ids("$/p", {0, {}}), (std::vector<uint64_t> {2, 3})) << "sub-projects too, not $/Px";
}

} // namespace
