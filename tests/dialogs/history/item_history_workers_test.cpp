/*
 * Checks how history commands on items become calls on the runner, the main window and the
 * dialogs, with recording fakes underneath. The fixture fills a directory cache and an options
 * hive, builds CItemWorkers over them and puts CItemHistoryWorkers on top. A test calls the top
 * object, then reads what arrived below: m_runner.calls for gets, m_views.calls for the tree and
 * file list, m_output for error lines, or the data a dialog was given. View, compare and project
 * difference depend on SetWindowServices, so one test leaves it out and another calls it first.
 */
#include "dialogs/history/item_history_workers.h"

#include "commands/item_command_router.h"
#include "commands/item_workers.h"
#include "commands/show_differences_workers.h"
#include "commands/view_file_worker.h"
#include "compare/compare_side.h"
#include "dialogs/labels/label_dialog.h"
#include "platform/registry_store.h"
#include "tests/commands/item_command_fakes.h"
#include "tests/commands/structure_command_fakes.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

using namespace itemfakes;

// Keeps both kinds of call in one list, so a test can check their order as well as their
// arguments.
class RecordingViews : public IItemViews
{
public:
    void SelectProjectInTree(const QString& project) override { calls << "select " + project; }
    void RefreshFileList() override { calls << QStringLiteral("refresh"); }
    QStringList calls;
};

// $/P (id 5, working folder W/p) holding a.txt (11); no option dialog is shown.
class ItemHistoryWorkersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        // The project record is read, given its id and written back, so the other fields
        // AddProject filled in stay as they were.
        CCachedProjectInfo project = m_cache.GetProjectInfo(QStringLiteral("$/P"));
        project.itemId = 5;
        m_cache.SetProjectInfo(QStringLiteral("$/P"), project);
        // Gets are given no target folder in these tests; the W/p paths in the expected calls come
        // from this mapping.
        m_cache.SetWorkingFolder(QStringLiteral("$/P"), m_dir.filePath("p"));
        CCachedFileInfo file;
        file.name = QStringLiteral("a.txt");
        file.itemId = 11;
        m_cache.SetFileRecord(QStringLiteral("$/P"), file.name, file);
        // Written through the same hive and secret store that the context below receives, and
        // before the item workers exist, so the zeros are in place for the first command.
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetTreeCommandDialogs({0, 0, 0, 0});
        options.SetListCommandDialogs({0, 0, 0, 0});
        options.Save(status);

        CItemCommandContext context;
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialogs = &m_dialogs;
        context.userHive = &m_hive;
        context.secrets = &m_secrets;
        context.holder = [] { return CCheckOutHolder {QStringLiteral("me"), QStringLiteral("host")}; };
        m_items = std::make_unique<CItemWorkers>(std::move(context));
        // The sink puts the kind in front of the text, so a line "Pin failed" of kind 0 is stored
        // as "0Pin failed".
        m_workers = std::make_unique<CItemHistoryWorkers>(*m_items, m_views,
            [this](const QString& text, int kind) { m_output << QString::number(kind) + text; });
    }

    // The runner's calls up to their get options, with the temporary folder as W.
    QStringList Calls() const
    {
        QStringList calls;
        // A call without " get{" is kept whole, because indexOf then gives -1 and QString::left
        // returns the entire string for a negative length. Replacing the folder makes the result
        // the same on each run: <temporary folder>/p/a.txt becomes W/p/a.txt.
        for (const QString& call : m_runner.calls)
            calls << call.left(call.indexOf(QStringLiteral(" get{")))
                         .replace(m_dir.path(), QStringLiteral("W"));
        return calls;
    }

    // Must stay declared before m_hive, whose initializer builds its path from this folder.
    QTemporaryDir m_dir;
    CRegistryStore m_hive {m_dir.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    CDirectoryCache m_cache;
    RecordingRunner m_runner;
    ScriptedItemDialogs m_dialogs;
    RecordingViews m_views;
    QStringList m_output;
    std::unique_ptr<CItemWorkers> m_items;
    // Built from a reference to *m_items, so it is declared after m_items and destroyed before it.
    std::unique_ptr<CItemHistoryWorkers> m_workers;
};

TEST_F(ItemHistoryWorkersTest, GetsAtAVersionOrLabelBecomeTheItemWorkersRunnerCalls)
{
    const DigestBytes digest {};
    EXPECT_TRUE(m_workers->GetFileAtVersion(
        QStringLiteral("$/P"), QStringLiteral("a.txt"), 3, 11, digest, 0, 0, nullptr, 0));
    EXPECT_TRUE(m_workers->GetProjectAtVersion(QStringLiteral("$/P"), 5, 7, 0, nullptr));
    // Label id 8, root id 9: the runner takes the root id first.
    EXPECT_TRUE(m_workers->GetProjectAtLabel(QStringLiteral("$/P"), 5, 8, 9, 0, nullptr));
    // The file's version 3 arrives as the last value of GetFile and the project's version 7 after
    // its folder W/p. The label get passes on root id 9 and label id 8, while the project id 5
    // does not appear in its call.
    EXPECT_EQ(Calls().join(u'|').toStdString(),
        "GetFile $/P/a.txt 11 1 W/p/a.txt 0 0 0 3|GetProjectAtVersion $/P 5 1 W/p 7 0|"
        "GetProjectByLabel 9 8 $/P W/p 0");

    // Any get from here on ends with a nonzero runner result, which the history workers have to
    // turn into false.
    m_runner.result = 1;
    EXPECT_FALSE(m_workers->GetProjectAtVersion(QStringLiteral("$/P"), 5, 7, 0, nullptr))
        << "a failure is false";
}

TEST_F(ItemHistoryWorkersTest, ViewsGoToTheMainWindowAndErrorsToTheOutputPane)
{
    m_workers->SelectProjectInTree(QStringLiteral("$/P"));
    m_workers->RefreshFileList();
    m_workers->WriteErrorLine(QStringLiteral("Pin failed"));
    EXPECT_EQ(m_views.calls, (QStringList {"select $/P", "refresh"}));
    // Without history commands, annotate and View Project say they cannot run rather than pass quietly.
    m_workers->AnnotateFile(QStringLiteral("$/P/a.txt"), 11, 2, nullptr);
    EXPECT_FALSE(m_workers->ViewProjectAtVersion(QStringLiteral("$/P"), 5, 2, nullptr));
    // AnnotateFile has its result left unchecked, so the output line is what proves it spoke up;
    // ViewProjectAtVersion must both write its line and return false.
    EXPECT_EQ(m_output,
        (QStringList {"0Pin failed", "0Annotate is not available in this version of the program.",
            "0View Project is not available in this version of the program."}));
    EXPECT_TRUE(m_runner.calls.isEmpty());
}

// Writes each request as one line instead of opening a window. The texts go through a single
// multi-argument arg call, so a percent sign inside a path would not be taken for a placeholder.
class RecordingDiffDialog : public IShowDifferencesDialog
{
public:
    QStringList calls;
    void OpenShowDifferences(const CShowDifferencesRequest& r, QWidget*) override
    {
        calls << QStringLiteral("%1 %2 %3 %4 -> %5 %6")
                     .arg(r.fileMode ? QStringLiteral("file") : QStringLiteral("project"), r.sourcePath,
                         r.sourceType, r.sourceVersion, r.targetPath, r.targetType);
    }
};

// With the program's windows set, view, compare and project difference open them instead of failing.
TEST_F(ItemHistoryWorkersTest, ViewCompareAndProjectDifferenceOpenTheProgramsWindows)
{
    // The dialog, workers and viewer are locals that the window services point to, so calls that
    // reach them have to stay inside this test body.
    RecordingDiffDialog diffDialog;
    CShowDifferencesContext diffContext;
    diffContext.cache = [this] { return &m_cache; };
    diffContext.dialog = &diffDialog;
    diffContext.loadOptions = [] { return CClientOptions(); };
    // No file is ever found, which is what makes CheckCompareTool fail further down.
    diffContext.fileExists = [](const QString&) { return false; };
    diffContext.writeOutput
        = [this](const QString& text, int kind) { m_output << QString::number(kind) + text; };
    CShowDifferencesWorkers differences(std::move(diffContext));
    structurefakes::ScriptedStructureDialogs viewDialogs;
    // The fake answers the view or edit question as cancelled, so no get may follow and
    // ViewOrEditFile returns false.
    viewDialogs.viewEditOk = false;
    CViewFileContext viewContext;
    viewContext.cache = [this] { return &m_cache; };
    viewContext.dialogs = &viewDialogs;
    viewContext.userHive = &m_hive;
    viewContext.secrets = &m_secrets;
    CViewFileWorker viewer(std::move(viewContext));
    QStringList differenceWindows;
    CHistoryWindowServices windows;
    windows.viewer = &viewer;
    windows.differences = &differences;
    // Stands in for the project difference window and notes each side's path with its label, so
    // swapped sides or labels would show.
    windows.projectDifference = [&](const CCompareSide& a, const QString& aLabel, const CCompareSide& b,
                                    const QString& bLabel, QWidget*) {
        differenceWindows << QStringLiteral("%1[%2] %3[%4]").arg(a.path, aLabel, b.path, bLabel);
    };
    m_workers->SetWindowServices(std::move(windows));

    // A version is viewed with the choice forced open and editing disabled; cancelling is false.
    EXPECT_FALSE(m_workers->ViewOrEditFile(
        1, 1, 1, QStringLiteral("$/P"), QStringLiteral("a.txt"), 11, 3, DigestBytes {}, 0, 0, nullptr));
    ASSERT_EQ(viewDialogs.asked.size(), 1);
    EXPECT_TRUE(viewDialogs.asked.front().startsWith(QStringLiteral("ViewOrEdit $/P/a.txt view1")));
    EXPECT_TRUE(viewDialogs.asked.front().endsWith(QStringLiteral("noEdit1")))
        << viewDialogs.asked.front().toStdString();

    // Both compares set the given state against the latest one of the same path: version 3 of the
    // file against its latest version, then label Beta of the project against its latest version.
    m_workers->CompareVersions(1, QStringLiteral("$/P/a.txt"), 11, 3, nullptr);
    m_workers->CompareWithLabel(QStringLiteral("$/P"), 5, QStringLiteral("Beta"), nullptr);
    EXPECT_EQ(diffDialog.calls,
        (QStringList {"file $/P/a.txt Version 3 -> $/P/a.txt Latest Version",
            "project $/P Label Beta -> $/P Latest Version"}));
    EXPECT_FALSE(m_workers->CheckCompareTool());

    CCompareSide first, second;
    first.path = QStringLiteral("$/P");
    second.path = QStringLiteral("$/Q");
    m_workers->ShowProjectDifference(first, QStringLiteral("Alpha"), second, QStringLiteral("Beta"), nullptr);
    EXPECT_EQ(differenceWindows, QStringList {QStringLiteral("$/P[Alpha] $/Q[Beta]")});
    // One line in all: it comes from CheckCompareTool, so the view, the two compares and the
    // project difference wrote no error.
    EXPECT_EQ(m_output, QStringList {QStringLiteral("0Diff tool does not exist.")});
    // None of these commands fetched anything by way of the item workers' runner.
    EXPECT_TRUE(m_runner.calls.isEmpty());
}

TEST_F(ItemHistoryWorkersTest, LabelOpensTheLabelDialogOnTheVersionAndCancellingIsFalse)
{
    CLabelTargetItemArray targets;
    // Registered before the call, because the call does not return until the dialog is closed. The
    // targets are copied out while the dialog is open and checked afterwards.
    dialogdriving::OnDialog<CDialogLabel>([&](CDialogLabel& d) {
        targets = d.Targets();
        d.reject();
    });
    EXPECT_FALSE(m_workers->ShowLabelDialogForVersion(QStringLiteral("$/P/a.txt"), 11, 3, 0, 0, nullptr));
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets.front().path, QStringLiteral("$/P/a.txt"));
    EXPECT_EQ(targets.front().itemId, 11u);
    EXPECT_EQ(targets.front().version, 3u);
    // Cancelling is reported by the false result alone and is not treated as an error worth a
    // line.
    EXPECT_TRUE(m_output.isEmpty());
}

} // namespace
