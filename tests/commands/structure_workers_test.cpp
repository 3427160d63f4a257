// The structure workers' runner calls argument by argument, their early stops and the views they
// bring up to date, over a small cache; and the structure commands' enable rules.
#include "commands/structure_enable_rules.h"
#include "commands/structure_workers.h"
#include "platform/registry_store.h"
#include "tests/commands/structure_command_fakes.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using namespace structurefakes;

// $/P (id 5) with a.txt (11), p.txt (12, pinned) and u.txt (no id); $/P/S (id 6); $/Q (id 7) with
// q.txt (21); $/R without an id; the root file r.txt (31). "Remove Local After Delete" is on.
class StructureWorkersTest : public ::testing::Test
{
protected:
    // Done here and not in a constructor because ASSERT_TRUE returns from the function, which a
    // constructor does not allow. If it fails, the test body is skipped.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"P", "Q", "R"})
            m_cache.AddProject(QStringLiteral("$/"), QString::fromUtf8(name));
        m_cache.AddProject(QStringLiteral("$/P"), QStringLiteral("S"));
        SetProjectId("$/P", 5);
        SetProjectId("$/P/S", 6);
        SetProjectId("$/Q", 7);
        AddFile("$/P", "a.txt", 11);
        AddFile("$/P", "p.txt", 12, 1);
        // Id 0 means that the id is not known. Any batch with this file in it must be sent with
        // known set to 0.
        AddFile("$/P", "u.txt", 0);
        AddFile("$/Q", "q.txt", 21);
        AddFile("$/", "r.txt", 31, 2);
        // The workers are given the hive and not this object, so the option values reach them only
        // once Save has written them there.
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetRemoveLocalAfterDelete(1);
        options.SetRecursive(1);
        options.Save(status);
        CStructureContext context;
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialogs = &m_dialogs;
        context.views = &m_views;
        context.userHive = &m_hive;
        context.secrets = &m_secrets;
        // Puts the kind in front of the text, so kind 0 with "File or project not found." is
        // recorded as "0File or project not found.".
        context.writeOutput
            = [this](const QString& text, int kind) { m_output << QString::number(kind) + text; };
        m_workers = std::make_unique<CStructureWorkers>(std::move(context));
    }

    // Reads the record, changes the id and writes it back, so the other fields that AddProject set
    // are kept.
    void SetProjectId(const char* path, uint64_t id)
    {
        CCachedProjectInfo project = m_cache.GetProjectInfo(QString::fromUtf8(path));
        project.itemId = id;
        m_cache.SetProjectInfo(QString::fromUtf8(path), project);
    }

    // The icon kind is stored as the record's type: 1 marks a pinned file, while 0 and 2 are not
    // pinned.
    void AddFile(const char* project, const char* name, uint64_t id, int iconKind = 0)
    {
        CCachedFileInfo record;
        record.name = QString::fromUtf8(name);
        record.itemId = id;
        record.type = iconKind;
        m_cache.SetFileRecord(QString::fromUtf8(project), record.name, record);
    }

    // The leading 1 says that the selection comes from the file list, the 0 in Tree that it is the
    // project itself.
    static CItemSelection Files(const char* project, const QStringList& names)
    {
        return {1, QString::fromUtf8(project), names};
    }
    static CItemSelection Tree(const char* project) { return {0, QString::fromUtf8(project), {}}; }

    QTemporaryDir m_dir;
    // Must stay below m_dir: its initializer uses that directory's path, and on destruction the
    // hive goes before the directory is removed.
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    CDirectoryCache m_cache;
    RecordingStructureRunner m_runner;
    ScriptedStructureDialogs m_dialogs;
    RecordingViews m_views;
    QStringList m_output;
    // Last member, so it is destroyed before the fakes, the cache and the hive its context refers
    // to.
    std::unique_ptr<CStructureWorkers> m_workers;
};

TEST_F(StructureWorkersTest, DeleteSendsFilesWithTheirIdsAndTheLocalOptionProjectsWithout)
{
    m_dialogs.destroyPermanently = 1;
    EXPECT_TRUE(m_workers->Delete(Files("$/P", {"a.txt", "u.txt"})));
    EXPECT_TRUE(m_workers->Delete(Files("$/", {"r.txt"})));
    // The project about to be deleted is made the current one, so the worker has to move the
    // selection away from it.
    m_cache.SetCurrentProject(QStringLiteral("$/P/S"));
    EXPECT_TRUE(m_workers->Delete(Tree("$/P/S")));
    EXPECT_TRUE(m_workers->Delete(Tree("$/R")));
    // One file without an id turns the flag off for the whole batch: ids 11 and 0 are sent with
    // known 0. File lines end with destroy and the local option, project lines with destroy alone.
    EXPECT_EQ(m_runner.calls,
        QStringList({"DeleteFiles [$/P/a.txt,$/P/u.txt] [11,0] 0 1 1", "DeleteFiles [$/r.txt] [31] 1 1 1",
            "DeleteProject [$/P/S] [6] 1 1", "DeleteProject [$/R] [0] 0 1"}));
    // A deleted project leaves the tree on its parent; files leave it where it was.
    EXPECT_EQ(
        m_views.shown, QStringList({"refresh", "refresh", "select $/P", "refresh", "select $/", "refresh"}));
    // After $/P/S the tree went to $/P, and after $/R to the root, which is therefore current at
    // the end.
    EXPECT_EQ(m_cache.GetCurrentProject(), QStringLiteral("$/"));
}

// Goes through the stops in turn: a refused question, an empty selection, the root and a failing
// runner. Only the root brings up a message, and only the last one reaches the runner.
TEST_F(StructureWorkersTest, DeleteStopsOnNoConfirmationOnTheRootAndOnAFailure)
{
    m_dialogs.confirm = false;
    EXPECT_FALSE(m_workers->Delete(Files("$/P", {"a.txt"})));
    m_dialogs.confirm = true;
    EXPECT_FALSE(m_workers->Delete(Files("$/P", {})));
    EXPECT_FALSE(m_workers->Delete(Tree("$/")));
    EXPECT_EQ(m_dialogs.messages, QStringList({"warning You can't delete root project."}));
    // Set just before the final call. The request for $/Q is recorded, but its failure makes
    // Delete return false and keeps the views untouched.
    m_runner.result = 1;
    EXPECT_FALSE(m_workers->Delete(Tree("$/Q")));
    EXPECT_EQ(m_runner.calls, QStringList({"DeleteProject [$/Q] [7] 1 0"}));
    EXPECT_TRUE(m_views.shown.isEmpty());
}

TEST_F(StructureWorkersTest, RenameSendsTheTrimmedNameAndFollowsARenamedProject)
{
    m_cache.SetCurrentProject(QStringLiteral("$/P"));
    // The blanks must be gone from the recorded call, which expects b.txt.
    m_dialogs.newName = QStringLiteral("  b.txt ");
    m_workers->Rename(Files("$/P", {"a.txt"}));
    m_dialogs.newName = QStringLiteral("T");
    m_cache.SetCurrentProject(QStringLiteral("$/P/S"));
    // The fake runner renames nothing in the cache, so the new current project $/P/T can only come
    // from the worker, built from the parent path and the new name.
    m_workers->Rename(Tree("$/P/S"));
    EXPECT_EQ(m_dialogs.asked, QStringList({"Rename a.txt", "Rename S"}));
    EXPECT_EQ(m_runner.calls, QStringList({"RenameFile $/P/a.txt 11 1 b.txt", "RenameProject $/P/S 6 1 T"}));
    EXPECT_EQ(m_dialogs.closed, std::vector<bool>({true, true}));
    EXPECT_EQ(m_cache.GetCurrentProject(), QStringLiteral("$/P/T"));
    EXPECT_EQ(m_views.shown, QStringList({"refresh", "select $/P/T", "refresh"}));
}

TEST_F(StructureWorkersTest, RenameKeepsTheDialogOpenOnARefusedNameOrAFailureAndSkipsTheRoot)
{
    m_cache.SetCurrentProject(QStringLiteral("$/P"));
    // Two files, and then the root, must not even open the dialog.
    m_workers->Rename(Files("$/P", {"a.txt", "p.txt"}));
    m_workers->Rename(Tree("$/"));
    EXPECT_TRUE(m_dialogs.asked.isEmpty());
    // A slash is refused before the runner is asked: one message, no call, and false back to the
    // dialog so that it stays open.
    m_dialogs.newName = QStringLiteral("bad/name");
    m_workers->Rename(Files("$/P", {"a.txt"}));
    EXPECT_EQ(m_dialogs.messages.size(), 1);
    m_dialogs.newName = QStringLiteral("fine.txt");
    // Now the name is good but the server call fails. The call is recorded, yet the dialog is told
    // to stay open here as well.
    m_runner.result = 1;
    m_workers->Rename(Files("$/P", {"a.txt"}));
    EXPECT_EQ(m_dialogs.closed, std::vector<bool>({false, false}));
    EXPECT_EQ(m_runner.calls, QStringList({"RenameFile $/P/a.txt 11 1 fine.txt"}));
    EXPECT_TRUE(m_views.shown.isEmpty());
}

TEST_F(StructureWorkersTest, MoveSendsFilesOrTheProjectToTheChosenTarget)
{
    m_dialogs.target = QStringLiteral("$/Q");
    // u.txt has no id, so the files go out with known 0, while the target $/Q keeps its own id 7
    // and flag 1.
    m_workers->Move(Files("$/P", {"a.txt", "u.txt"}));
    m_dialogs.target = QStringLiteral("$/R");
    // Here it is the other way round: the project is known with id 6, and $/R as the target is
    // sent as 0 0.
    m_workers->Move(Tree("$/P/S"));
    EXPECT_EQ(m_runner.calls,
        QStringList(
            {"MoveFiles [$/P/a.txt,$/P/u.txt] [11,0] 0 $/Q 7 1 c", "MoveProject $/P/S 6 1 $/R 0 0 c"}));
    // The target shows the moved project, and the tree ends on the project it left.
    EXPECT_EQ(m_views.shown, QStringList({"refresh", "select $/R", "select $/P", "refresh"}));
}

TEST_F(StructureWorkersTest, ShareSendsFilesAndAskedForNamesOfProjects)
{
    // The fields are target, comment, branch and recursive. The 1 therefore appears as the branch
    // flag of ShareFiles, and in the later choice as the recursive flag of ShareProject.
    m_dialogs.shareChoice = {QStringLiteral("$/Q"), QStringLiteral("why"), 1, 0};
    m_workers->ShareTo(Files("$/P", {"a.txt", "p.txt"}));
    m_dialogs.shareChoice = {QStringLiteral("$/Q"), QStringLiteral("why"), 0, 1};
    // Only a project is asked for a new name, and it is trimmed: " S2 " is sent as S2.
    m_dialogs.newName = QStringLiteral(" S2 ");
    m_workers->ShareTo(Tree("$/P/S"));
    EXPECT_EQ(m_dialogs.asked,
        QStringList({"ShareTo $/P files1 recursive1", "ShareTo $/P/S files0 recursive1", "NewName $/P/S"}));
    EXPECT_EQ(m_runner.calls,
        QStringList({"ShareFiles $/Q 7 1 1 [$/P/a.txt,$/P/p.txt] [11,12] 1 why",
            "ShareProject S2 $/Q 7 1 $/P/S 6 1 0 1 why"}));
    // Files cause one refresh. The project share selects its source $/P/S, then the target $/Q,
    // and refreshes last.
    EXPECT_EQ(m_views.shown, QStringList({"refresh", "select $/P/S", "select $/Q", "refresh"}));
}

TEST_F(StructureWorkersTest, ShareRefusesARecursiveShareUnderADescendantButNotUnderALookAlike)
{
    // As text, $/Px starts with $/P, but it is a sibling. A check by bare prefix would refuse it
    // as a descendant.
    m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("Px"));
    m_dialogs.shareChoice = {QStringLiteral("$/P/S"), QString(), 0, 1};
    m_workers->ShareTo(Tree("$/P"));
    EXPECT_EQ(m_output, QStringList({"0A project cannot be shared under a descendant recursively."}));
    m_dialogs.shareChoice = {QStringLiteral("$/Px"), QString(), 0, 1};
    m_workers->ShareTo(Tree("$/P"));
    // The target is still the allowed $/Px, so it is the declined name that stops this third
    // share. It adds no runner call and gives the dialog false.
    m_dialogs.nameAccepted = false;
    m_workers->ShareTo(Tree("$/P"));
    // One call out of three attempts. The target was added without an id and shows as 0 0, and the
    // empty comment leaves the space at the end.
    EXPECT_EQ(m_runner.calls, QStringList({"ShareProject n $/Px 0 0 $/P 5 1 0 1 "}));
    EXPECT_EQ(m_dialogs.closed, std::vector<bool>({false, true, false}));
}

// The chosen target is the project the file is already in, so the action returns false and the
// dialog stays open with nothing sent.
TEST_F(StructureWorkersTest, FilesAreNotSharedIntoTheirOwnProject)
{
    m_dialogs.shareChoice = {QStringLiteral("$/P"), QString(), 0, 0};
    m_workers->ShareTo(Files("$/P", {"a.txt"}));
    EXPECT_TRUE(m_runner.calls.isEmpty());
    EXPECT_EQ(m_dialogs.closed, std::vector<bool>({false}));
}

TEST_F(StructureWorkersTest, BranchSendsFilesOrTheProjectAfterTheConfirmation)
{
    // The dialog's answer, which reaches the project call as its last number before the comment.
    // BranchFiles has no such argument, so there it has no effect.
    m_dialogs.recursive = 1;
    EXPECT_TRUE(m_workers->Branch(Files("$/", {"r.txt"})));
    EXPECT_TRUE(m_workers->Branch(Tree("$/P")));
    // The third dialog is still opened and appears in the list of questions, but its action does
    // not run and no call follows.
    m_dialogs.confirm = false;
    EXPECT_FALSE(m_workers->Branch(Tree("$/P")));
    EXPECT_EQ(m_runner.calls, QStringList({"BranchFiles [$/r.txt] [31] 1 c", "BranchProject $/P 5 1 1 c"}));
    // The dialog is opened for the files with Recursive off, for a project with the option.
    EXPECT_EQ(m_dialogs.asked, QStringList({"Branch files 0", "Branch project 1", "Branch project 1"}));
}

// Kind 1 is unpinned, and kinds 0 and 2 are pinned at version 0. A name without a record gives the
// error line, whereas a tree selection returns false without a word.
TEST_F(StructureWorkersTest, PinPinsOrUnpinsByTheIconKindAndReportsAnUnknownFile)
{
    EXPECT_TRUE(m_workers->Pin(Files("$/P", {"a.txt"})));
    EXPECT_TRUE(m_workers->Pin(Files("$/P", {"p.txt"})));
    EXPECT_TRUE(m_workers->Pin(Files("$/", {"r.txt"})));
    EXPECT_FALSE(m_workers->Pin(Files("$/P", {"gone.txt"})));
    EXPECT_FALSE(m_workers->Pin(Tree("$/P")));
    EXPECT_EQ(m_runner.calls,
        QStringList({"PinItem $/P/a.txt 11 1 0", "UnpinItem $/P/p.txt 12 1", "PinItem $/r.txt 31 1 0"}));
    EXPECT_EQ(m_output, QStringList({"0File or project not found."}));
}

// Two calls bring the mark from 0 to 1 and back, in the cache only. The error text here has no
// full stop at the end, unlike the one from Pin, and both tests compare it exactly.
TEST_F(StructureWorkersTest, CloakTogglesTheCacheMarkWithoutARequest)
{
    m_workers->CloakProject(Tree("$/P"));
    EXPECT_EQ(m_cache.GetProjectInfo(QStringLiteral("$/P")).cloaked, 1);
    m_workers->CloakProject(Tree("$/P"));
    EXPECT_EQ(m_cache.GetProjectInfo(QStringLiteral("$/P")).cloaked, 0);
    m_workers->CloakProject(Tree("$/Nowhere"));
    EXPECT_EQ(m_output, QStringList({"0File or project not found"}));
    EXPECT_TRUE(m_runner.calls.isEmpty());
}

// Unlike the batch calls, each target has its own flag: a.txt keeps 1 next to u.txt with 0, where
// DeleteFiles would send 0 for the two together.
TEST_F(StructureWorkersTest, LabelTargetsCarryEachItemsOwnIdAndFlag)
{
    m_workers->Label(Files("$/P", {"a.txt", "u.txt"}));
    ASSERT_EQ(m_dialogs.labelTargets.size(), 2u);
    EXPECT_EQ(m_dialogs.labelTargets[0].path, QStringLiteral("$/P/a.txt"));
    EXPECT_EQ(m_dialogs.labelTargets[0].itemId, 11u);
    EXPECT_EQ(m_dialogs.labelTargets[0].idFlag, 1);
    EXPECT_EQ(m_dialogs.labelTargets[1].itemId, 0u);
    EXPECT_EQ(m_dialogs.labelTargets[1].idFlag, 0);
    EXPECT_EQ(m_dialogs.labelTargets[1].version, 0u);
    m_workers->Label(Tree("$/R"));
    ASSERT_EQ(m_dialogs.labelTargets.size(), 1u);
    EXPECT_EQ(m_dialogs.labelTargets[0].path, QStringLiteral("$/R"));
    EXPECT_EQ(m_dialogs.labelTargets[0].idFlag, 0);
}

TEST_F(StructureWorkersTest, ShowLabelsQueriesTheItemAndOpensAWindowEachTime)
{
    // Two default records are enough, since the dialog fake notes only how many it was given.
    m_runner.labels.resize(2);
    EXPECT_TRUE(m_workers->ShowLabels(Files("$/", {"r.txt"})));
    EXPECT_TRUE(m_workers->ShowLabels(Tree("$/Q")));
    // The third query is still recorded, but its failure opens no window, so three calls stand
    // against two opened dialogs.
    m_runner.result = 1;
    EXPECT_FALSE(m_workers->ShowLabels(Tree("$/Q")));
    EXPECT_EQ(m_runner.calls,
        QStringList({"GetItemLabels $/r.txt 31 1", "GetItemLabels $/Q 7 1", "GetItemLabels $/Q 7 1"}));
    EXPECT_EQ(m_dialogs.asked, QStringList({"ShowLabels $/r.txt 31 2", "ShowLabels $/Q 7 2"}));
}

// --- enable rules

CStructureRow Row(int kind, bool checkedOut = false)
{
    // A cached row; the kind has the same meaning as the record type in the cache above.
    return {true, kind, checkedOut};
}
// Its kind is 0 as for a plain file, so a rule can tell the two apart only by the first field.
const CStructureRow Uncached {false, 0, false};

CStructureState FileState(std::vector<CStructureRow> rows)
{
    // A file list selection in $/P, logged in, with the project cached and not cloaked.
    return {true, 1, QStringLiteral("$/P"), true, false, std::move(rows)};
}

TEST(StructureEnableRules, TreeAndFileListRules)
{
    const CStructureState root {true, 0, QStringLiteral("$/"), true, false, {}};
    const CStructureState project {true, 0, QStringLiteral("$/P"), true, false, {}};
    CStructureState loggedOut = project;
    loggedOut.loggedIn = false;
    struct Case
    {
        const char* name;
        // A plain function pointer, so one table covers the rules that answer with a bool. Pin and
        // CloakProject also return a menu text and are tested separately.
        bool (*rule)(const CStructureState&);
        CStructureState state;
        bool enabled;
    };
    // Delete accepts a checked-out row, Rename does not and wants exactly one. ShareTo fails on
    // one pinned row among others but lets an uncached one through. Branch needs a row of kind 2:
    // a kind 0 row before it does no harm, an uncached one does. MergeBranches takes a single row
    // of kind 2 and no tree selection.
    const Case cases[] = {
        {"delete root", StructureRules::Delete, root, false},
        {"delete project", StructureRules::Delete, project, true},
        {"delete logged out", StructureRules::Delete, loggedOut, false},
        {"delete no rows", StructureRules::Delete, FileState({}), false},
        {"delete rows", StructureRules::Delete, FileState({Row(0), Row(4, true)}), true},
        {"rename root", StructureRules::Rename, root, false},
        {"rename one", StructureRules::Rename, FileState({Row(0)}), true},
        {"rename two", StructureRules::Rename, FileState({Row(0), Row(0)}), false},
        {"rename checked out", StructureRules::Rename, FileState({Row(0, true)}), false},
        {"move tree", StructureRules::TreeOrAnyFile, root, true},
        {"move none", StructureRules::TreeOrAnyFile, FileState({}), false},
        {"show labels two", StructureRules::TreeOrOneFile, FileState({Row(0), Row(0)}), false},
        {"share pinned among", StructureRules::ShareTo, FileState({Row(0), Row(1)}), false},
        {"share uncached", StructureRules::ShareTo, FileState({Uncached}), true},
        {"share tree", StructureRules::ShareTo, project, true},
        {"branch uncached first", StructureRules::Branch, FileState({Uncached, Row(2)}), false},
        {"branch kind 0 first", StructureRules::Branch, FileState({Row(0), Row(2)}), true},
        {"branch no kind 2", StructureRules::Branch, FileState({Row(0)}), false},
        {"branch tree", StructureRules::Branch, project, true},
        {"merge one", StructureRules::MergeBranches, FileState({Row(2)}), true},
        {"merge pinned", StructureRules::MergeBranches, FileState({Row(1)}), false},
        {"merge two", StructureRules::MergeBranches, FileState({Row(2), Row(2)}), false},
        {"merge tree", StructureRules::MergeBranches, project, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule(c.state), c.enabled) << c.name;
}

TEST(StructureEnableRules, PinAndCloakNameTheirItems)
{
    struct Case
    {
        std::vector<CStructureRow> rows;
        bool enabled;
        const char* text; // null: left as it is
    };
    // The text follows the row's kind even when the command is disabled, as for kind 5. An
    // uncached row leaves the command enabled and its text unchanged, and two rows disable it
    // under the plain name.
    const Case pins[] = {
        {{Row(0)}, true, "&Pin"},
        {{Row(2)}, true, "&Pin"},
        {{Row(1)}, true, "Un&pin"},
        {{Row(5)}, false, "&Pin"},
        {{Uncached}, true, nullptr},
        {{Row(0), Row(0)}, false, "&Pin"},
    };
    for (const Case& c : pins) {
        const CStructureCommandState state = StructureRules::Pin(FileState(c.rows));
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.text.has_value(), c.text != nullptr);
        // A missing text has already failed the check above; testing it again avoids reading an
        // empty optional.
        if (c.text != nullptr && state.text) {
            EXPECT_EQ(*state.text, QString::fromUtf8(c.text));
        }
    }
    CStructureState tree {true, 0, QStringLiteral("$/P"), true, false, {}};
    EXPECT_EQ(*StructureRules::CloakProject(tree).text, QStringLiteral("&Cloak Project"));
    tree.projectCloaked = true;
    EXPECT_EQ(*StructureRules::CloakProject(tree).text, QStringLiteral("Un&cloak Project"));
    // The cloaked mark is still set, so this shows that a project missing from the cache disables
    // the command by itself.
    tree.projectCached = false;
    EXPECT_FALSE(StructureRules::CloakProject(tree).enabled);
    EXPECT_FALSE(StructureRules::CloakProject(FileState({Row(0)})).enabled);
}

} // namespace
