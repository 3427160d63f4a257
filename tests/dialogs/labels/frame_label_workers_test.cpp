// The label windows' workers as the program installs them: comparisons reach the Show Differences
// workers and the Project Difference window with the labels last set, and the branch workers, which
// have no window here, say so and fail.
#include "dialogs/labels/frame_label_workers.h"

#include "commands/branch_version_workers.h"

#include "commands/show_differences_workers.h"
#include "compare/compare_side.h"
#include "tests/commands/structure_command_fakes.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the label windows' workers against recording fakes, so that what a comparison or branch
// call sends on can be read back as plain values. The fixture joins a CShowDifferencesWorkers to a
// fake dialog and a fake compare runner, then hands it to CFrameLabelWorkers with callbacks for
// the project difference window and the output text. A test calls m_workers and then looks in the
// fakes to see which road the call took. The branch workers are left out by the fixture, and the
// last test installs them itself.
class RecordingDialog : public IShowDifferencesDialog
{
public:
    std::vector<CShowDifferencesRequest> requests;
    void OpenShowDifferences(const CShowDifferencesRequest& request, QWidget*) override
    {
        requests.push_back(request);
    }
};

// Stands in for the server comparison: it notes paths, versions and the files argument as one line
// of text and touches none of the output parameters.
class CountingCompareRunner : public ICompareRunner
{
public:
    QStringList calls;
    int CompareServerVersions(const QString& firstPath, uint64_t, uint64_t firstVersion,
        const QString& secondPath, uint64_t, uint64_t secondVersion, int, const QString&, int files, int, int,
        int, int&, int&, int&, QString&) override
    {
        calls << QStringLiteral("%1@%2 %3@%4 files %5")
                     .arg(firstPath)
                     .arg(firstVersion)
                     .arg(secondPath)
                     .arg(secondVersion)
                     .arg(files);
        // Zero lets the calling worker report success, which the test sees as 1 from
        // CompareServerFiles.
        return 0;
    }
};

// Keeps copies of the arguments of one project difference call, since the callback gets them by
// reference.
struct ProjectDifferenceCall
{
    CCompareSide compare;
    QString compareLabel;
    CCompareSide to;
    QString toLabel;
};

// Holds the workers and all they point to. The context and the services take addresses of members
// and lambdas over this, so members must be declared before the workers that use them: destruction
// runs in reverse order, and m_workers goes before m_differences, which goes before the fakes.
class FrameLabelWorkersTest : public ::testing::Test
{
protected:
    FrameLabelWorkersTest()
    {
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        m_options.SetCompareTool(QStringLiteral("/opt/tool"));
        CShowDifferencesContext context;
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialog = &m_dialog;
        // Options are handed out at the time of the call, so a test can change m_options after the
        // workers are built.
        context.loadOptions = [this] { return m_options; };
        // The one path that exists is m_existingTool. It starts empty, so the configured /opt/tool
        // counts as missing until a test assigns it.
        context.fileExists = [this](const QString& path) { return path == m_existingTool; };
        context.writeOutput = [this](const QString& text, int) { m_output << text; };
        context.inform = [](const QString&, QWidget*) {};
        m_differences = std::make_unique<CShowDifferencesWorkers>(std::move(context));

        CFrameLabelServices services;
        services.differences = m_differences.get();
        services.projectDifference = [this](const CCompareSide& compare, const QString& compareLabel,
                                         const CCompareSide& to, const QString& toLabel, QWidget*) {
            m_projectDifferences.push_back({compare, compareLabel, to, toLabel});
        };
        // The same list receives the output of both workers, so a test sees their messages in one
        // order.
        services.writeOutput = [this](const QString& text, int) { m_output << text; };
        m_workers = std::make_unique<CFrameLabelWorkers>(std::move(services));
    }

    CDirectoryCache m_cache;
    CClientOptions m_options;
    QString m_existingTool;
    RecordingDialog m_dialog;
    CountingCompareRunner m_runner;
    QStringList m_output;
    std::vector<ProjectDifferenceCall> m_projectDifferences;
    std::unique_ptr<CShowDifferencesWorkers> m_differences;
    std::unique_ptr<CFrameLabelWorkers> m_workers;
};

// Goes through the two roads of a comparison: the first two calls fill in a request for the Show
// Differences dialog, while CompareServerFiles goes straight to the compare runner once the tool
// is found.
TEST_F(FrameLabelWorkersTest, ComparisonsOpenShowDifferencesOrCompareOnlyWithAnExistingTool)
{
    EXPECT_EQ(m_workers->CompareVersions(QStringLiteral("$/P/a.txt"), 7, 3, nullptr), 1);
    EXPECT_EQ(m_workers->CompareWithLabel(QStringLiteral("$/P"), 0, QStringLiteral("Beta"), nullptr), 1);
    ASSERT_EQ(m_dialog.requests.size(), 2u);
    // Version 3 of the file becomes the source side and the latest version the other side; the id
    // 7 does not appear in the request.
    EXPECT_EQ(m_dialog.requests[0],
        (CShowDifferencesRequest {true, QStringLiteral("$/P/a.txt"), DiffSideText::Version,
            QStringLiteral("3"), QStringLiteral("$/P/a.txt"), DiffSideText::Latest, QString()}));
    // A project path gives a request outside file mode, with the label name carried in the version
    // field.
    EXPECT_FALSE(m_dialog.requests[1].fileMode);
    EXPECT_EQ(m_dialog.requests[1].sourceType, DiffSideText::Label);
    EXPECT_EQ(m_dialog.requests[1].sourceVersion, QStringLiteral("Beta"));

    EXPECT_EQ(m_workers->CheckCompareTool(), 0);
    EXPECT_EQ(m_output, QStringList {QStringLiteral("Diff tool does not exist.")});
    // The fileExists callback reads this member on each call, so the workers see the tool without
    // being built again.
    m_existingTool = QStringLiteral("/opt/tool");
    EXPECT_EQ(m_workers->CheckCompareTool(), 1);
    EXPECT_EQ(m_workers->CompareServerFiles(
                  QStringLiteral("$/P/a.txt"), 7, 2, QStringLiteral("$/P/b.txt"), 8, 5, nullptr),
        1);
    // The ids 7 and 8 are dropped by the fake; versions 2 and 5 stay with their own paths, and the
    // files argument is 1.
    EXPECT_EQ(m_runner.calls, QStringList {QStringLiteral("$/P/a.txt@2 $/P/b.txt@5 files 1")});
}

TEST_F(FrameLabelWorkersTest, ProjectDifferenceComparesBothLabelSidesWithTheLabelsLastSet)
{
    // The label names travel apart from the ids and paths, so they have to be set before
    // ShowProjectDifference is called.
    m_workers->SetComparisonLabels(QStringLiteral("Alpha"), QStringLiteral("Beta"));
    EXPECT_EQ(m_workers->ShowProjectDifference(
                  11, 101, QStringLiteral("$/P"), 12, 102, QStringLiteral("$/Q"), nullptr),
        1);
    ASSERT_EQ(m_projectDifferences.size(), 1u);
    const ProjectDifferenceCall& call = m_projectDifferences.front();
    EXPECT_EQ(call.compare.kind, CompareSideServerLabel);
    EXPECT_EQ(call.compare.path, QStringLiteral("$/P"));
    // Each side keeps its own pair: 11 and 101 belong to $/P, 12 and 102 to $/Q. Distinct numbers
    // make a swap of sides or of the two ids show up.
    EXPECT_EQ(call.compare.labelId, 11u);
    EXPECT_EQ(call.compare.labelProjectId, 101u);
    EXPECT_EQ(call.to.kind, CompareSideServerLabel);
    EXPECT_EQ(call.to.path, QStringLiteral("$/Q"));
    EXPECT_EQ(call.to.labelId, 12u);
    EXPECT_EQ(call.to.labelProjectId, 102u);
    EXPECT_EQ(call.compareLabel, QStringLiteral("Alpha"));
    EXPECT_EQ(call.toLabel, QStringLiteral("Beta"));
}

TEST_F(FrameLabelWorkersTest, BranchWorkersWithoutTheirWindowSaySoAndFail)
{
    EXPECT_EQ(m_workers->BranchFromLabel(QStringLiteral("$/P"), 11, 101, nullptr), 0);
    EXPECT_EQ(m_workers->BranchFileVersion(QStringLiteral("$/P/a.txt"), 7, 2, 10, 0, 0, nullptr), 0);
    // One line for each of the two refused calls.
    EXPECT_EQ(
        m_output, QStringList(2, QStringLiteral("Branch is not available in this version of the program.")));
}

TEST_F(FrameLabelWorkersTest, BranchFromAFileLabelOrAProjectLabelOpensTheBranchFormWithTheLabelsValues)
{
    structurefakes::RecordingStructureRunner runner;
    structurefakes::ScriptedStructureDialogs dialogs;
    structurefakes::RecordingViews views;
    // The scripted answer to the share dialog: its target and comment turn up again in the
    // runner's calls below.
    dialogs.shareChoice.target = QStringLiteral("$/P");
    dialogs.shareChoice.comment = QStringLiteral("c");
    CStructureContext context;
    context.cache = [this] { return &m_cache; };
    context.runner = &runner;
    context.dialogs = &dialogs;
    context.views = &views;
    CBranchVersionWorkers branches(std::move(context));
    // The workers get the address of a local object, so branch calls through m_workers belong
    // inside this test body.
    m_workers->SetBranchWorkers(&branches);

    EXPECT_EQ(m_workers->BranchFileVersion(QStringLiteral("$/P/a.txt"), 7, 2, 10, 20, 30, nullptr), 1);
    EXPECT_EQ(m_workers->BranchFromLabel(QStringLiteral("$/P"), 11, 101, nullptr), 1);
    // A file version asks one question, while a project label asks for the target and then for a
    // new name.
    EXPECT_EQ(dialogs.asked,
        QStringList(
            {"ShareTo $/ files1 recursive0 branch", "ShareTo $/ files0 recursive0 branch", "NewName $/P"}));
    // The values 10, 20 and 30 given to BranchFileVersion arrive at the end of its call, and the
    // label's 11 and 101 lead the BranchTo call.
    EXPECT_EQ(runner.calls,
        QStringList({"BranchSharedFiles $/P/a.txt 7 1 2 $/P 0 0 c 10 20 30", "BranchTo 11 101 $/P n 0 0 c"}));
    // An empty output shows that neither call fell back to the refusal checked in the test above.
    EXPECT_TRUE(m_output.isEmpty());
}

} // namespace
