/*
 * Drives the show-differences workers through a context of lambdas and recording fakes, so no
 * window opens and no real comparison runs. A selection ends either as a request in the dialog
 * fake or as a call in the runner fake, and messages land in m_output and m_boxes. Each test
 * changes the fixture's members, calls the workers and then reads those records. The lambdas look
 * at the members when they are called, so options, tool path and runner answers may still change
 * after the fixture built the workers.
 */
#include "commands/show_differences_workers.h"

#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// Keeps a copy of each request and returns at once, so a test can compare whole requests after the
// command has ended.
class RecordingDialog : public IShowDifferencesDialog
{
public:
    std::vector<CShowDifferencesRequest> requests;
    void OpenShowDifferences(const CShowDifferencesRequest& request, QWidget*) override
    {
        requests.push_back(request);
    }
};

// Filled by position in CompareServerVersions. Several neighbours share a type, so swapping two
// fields here would still compile and mix up the recorded values.
struct ServerComparison
{
    QString first;
    uint64_t firstId;
    uint64_t firstVersion;
    QString second;
    uint64_t secondId;
    uint64_t secondVersion;
    // One flag for the pair: 1 when both files have a known id, 0 as soon as one of them has none.
    int idsKnown;
    QString program;
    int files;
    int recursive;
};

class RecordingCompareRunner : public ICompareRunner
{
public:
    std::vector<ServerComparison> calls;
    // The answers handed back through the out parameters. A test sets them before the call; at 0
    // the workers show no box of their own.
    int settled = 0;
    int identical = 0;
    // Returns 0 whatever was asked and leaves the last two out parameters as the caller passed
    // them. The two unnamed ints are not recorded, so no test can check them.
    int CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int idsKnown,
        const QString& program, int files, int recursive, int, int, int& settledOut, int& identicalOut, int&,
        QString&) override
    {
        calls.push_back({firstPath, firstId, firstVersion, secondPath, secondId, secondVersion, idsKnown,
            program, files, recursive});
        settledOut = settled;
        identicalOut = identical;
        return 0;
    }
};

class ShowDifferencesWorkersTest : public ::testing::Test
{
protected:
    ShowDifferencesWorkersTest()
    {
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        // Gets no working folder, so a request for it must have an empty local side.
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("NoFolder"));
        m_cache.SetWorkingFolder(QStringLiteral("$/P"), QStringLiteral("/w/p"));
        AddFile("$/P", "a.txt", 11);
        AddFile("$/P", "b.txt", 12);
        // A file directly in the root, whose path already ends in a slash: joining must give
        // $/r.txt and not $//r.txt.
        AddFile("$/", "r.txt", 13);
        m_options.SetCompareTool(QStringLiteral("/opt/tool"));
        // Switched on so the tests can tell the two routes apart: two selected files are compared
        // with recursive 0 in spite of it, while CompareServerFiles passes the 1 on.
        m_options.SetRecursive(1);

        CShowDifferencesContext context;
        context.cache = [this] { return &m_cache; };
        context.runner = &m_runner;
        context.dialog = &m_dialog;
        // Returns a copy made at the time of the call, which is how SetCompareTool in a test body
        // still reaches the workers.
        context.loadOptions = [this] { return m_options; };
        // Only one path exists at a time, and no disk is touched. Clearing m_existingTool makes
        // /opt/tool missing.
        context.fileExists = [this](const QString& path) { return path == m_existingTool; };
        context.writeOutput = [this](const QString& text, int kind) { m_output.push_back({text, kind}); };
        context.inform = [this](const QString& text, QWidget*) { m_boxes.push_back(text); };
        m_workers = std::make_unique<CShowDifferencesWorkers>(std::move(context));
    }

    void AddFile(const char* project, const char* name, uint64_t id)
    {
        CCachedFileInfo record;
        record.name = QString::fromUtf8(name);
        record.itemId = id;
        m_cache.SetFileRecord(QString::fromUtf8(project), record.name, record);
    }

    CDirectoryCache m_cache;
    CClientOptions m_options;
    QString m_existingTool = QStringLiteral("/opt/tool");
    RecordingDialog m_dialog;
    RecordingCompareRunner m_runner;
    std::vector<std::pair<QString, int>> m_output;
    std::vector<QString> m_boxes;
    // Declared last and so destroyed first, while the cache, dialog and runner that its context
    // points to are still alive.
    std::unique_ptr<CShowDifferencesWorkers> m_workers;
};

TEST_F(ShowDifferencesWorkersTest, TheCommandPrefillsTheDialogByWhatIsSelected)
{
    const QString latest = DiffSideText::Latest;
    const QString version = DiffSideText::Version;
    struct Case
    {
        CItemSelection selection;
        CShowDifferencesRequest expected;
    };
    // The first side is the server path at its latest version, the second the local path. With
    // /w/p as the folder of $/P, a.txt becomes /w/p/a.txt; without a folder the local path stays
    // empty instead of becoming a bare x.txt.
    const Case cases[] = {
        {{0, "$/P", {}}, {false, "$/P", latest, "", "/w/p", version, ""}},
        {{0, "$/NoFolder", {}}, {false, "$/NoFolder", latest, "", "", version, ""}},
        {{1, "$/P", {"a.txt"}}, {true, "$/P/a.txt", latest, "", "/w/p/a.txt", version, ""}},
        {{1, "$/NoFolder", {"x.txt"}}, {true, "$/NoFolder/x.txt", latest, "", "", version, ""}},
    };
    for (const Case& c : cases) {
        m_dialog.requests.clear();
        m_workers->OnShowDifferences(c.selection);
        ASSERT_EQ(m_dialog.requests.size(), 1u) << c.selection.project.toStdString();
        EXPECT_EQ(m_dialog.requests[0], c.expected) << c.expected.sourcePath.toStdString();
    }
    EXPECT_TRUE(m_runner.calls.empty());

    // three rows, or none: nothing
    m_dialog.requests.clear();
    // One name opens the dialog and two are compared directly, so three and zero are the counts on
    // either side of the accepted range.
    m_workers->OnShowDifferences({1, "$/P", {"a.txt", "b.txt", "c.txt"}});
    m_workers->OnShowDifferences({1, "$/P", {}});
    EXPECT_TRUE(m_dialog.requests.empty());
    EXPECT_TRUE(m_runner.calls.empty());
}

TEST_F(ShowDifferencesWorkersTest, TwoSelectedFilesAreComparedDirectlyAtTheirLatestVersions)
{
    m_workers->OnShowDifferences({1, "$/P", {"a.txt", "b.txt"}});
    // Covers the root path join and a name without a cache record in one call.
    m_workers->OnShowDifferences({1, "$/", {"r.txt", "unknown.txt"}});
    ASSERT_EQ(m_runner.calls.size(), 2u);
    const ServerComparison& known = m_runner.calls[0];
    EXPECT_EQ(known.first, QStringLiteral("$/P/a.txt"));
    EXPECT_EQ(known.second, QStringLiteral("$/P/b.txt"));
    // Version 0 is what the workers send for the latest version of a file.
    EXPECT_EQ(std::tie(known.firstId, known.secondId, known.firstVersion, known.secondVersion),
        std::make_tuple(uint64_t {11}, uint64_t {12}, uint64_t {0}, uint64_t {0}));
    EXPECT_EQ(std::tie(known.idsKnown, known.files, known.recursive), std::make_tuple(1, 1, 0));
    EXPECT_EQ(known.program, QStringLiteral("/opt/tool"));
    const ServerComparison& root = m_runner.calls[1];
    EXPECT_EQ(root.first, QStringLiteral("$/r.txt"));
    EXPECT_EQ(root.second, QStringLiteral("$/unknown.txt"));
    // The missing record gives id 0 and pulls the shared flag down to 0, although r.txt itself has
    // id 13.
    EXPECT_EQ(root.secondId, 0u);
    EXPECT_EQ(root.idsKnown, 0);
    EXPECT_TRUE(m_boxes.empty()); // the tool showed them
}

TEST_F(ShowDifferencesWorkersTest, AMissingToolStopsWithTheErrorLineAndABoxSayingWhatToSet)
{
    m_existingTool.clear();
    m_workers->OnShowDifferences({1, "$/P", {"a.txt", "b.txt"}});
    EXPECT_TRUE(m_runner.calls.empty());
    ASSERT_EQ(m_output.size(), 1u);
    EXPECT_EQ(m_output[0], std::make_pair(QStringLiteral("Diff tool does not exist."), 0));
    ASSERT_EQ(m_boxes.size(), 1u) << "one box per command";
    EXPECT_TRUE(m_boxes[0].contains(QStringLiteral("Compare Tool"))) << m_boxes[0].toStdString();
    // Asked last, after the output and the boxes were counted, so that anything this check reports
    // cannot change those counts.
    EXPECT_FALSE(m_workers->CheckCompareToolExists());
}

TEST_F(ShowDifferencesWorkersTest, ASettledComparisonIsToldInABox)
{
    struct Case
    {
        int settled;
        int identical;
        std::vector<QString> boxes;
    };
    // The identical flag counts only when the comparison is settled: the pair 0, 1 shows no box at
    // all.
    const Case cases[] = {
        {1, 1, {QStringLiteral("The files are identical.")}},
        {1, 0, {QStringLiteral("Binary files differ.")}},
        {0, 1, {}},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        m_runner.settled = c.settled;
        m_runner.identical = c.identical;
        // The second version needs all 64 bits. Cut to 32 bits it would arrive as 1, which the
        // check after the loop would catch.
        m_workers->CompareServerFiles(QStringLiteral("$/P/a.txt"), 11, 3, QStringLiteral("$/P/a.txt"), 11,
            0xFFFFFFFF00000001ull, true, nullptr);
        EXPECT_EQ(m_boxes, c.boxes);
    }
    EXPECT_EQ(m_runner.calls.back().secondVersion, 0xFFFFFFFF00000001ull);
    EXPECT_EQ(m_runner.calls.back().recursive, 1);
}

TEST_F(ShowDifferencesWorkersTest, VersionsAndLabelsOpenTheDialogUnderTheItemsCurrentPath)
{
    // Id 11 is cached as $/P/a.txt, so both sides get that path instead of $/Old/a.txt. The
    // version is 2^36 + 2, written in decimal as 68719476738; a 32-bit cut would leave 2. Id 99 is
    // not cached, so the second call keeps the path it was given.
    m_workers->CompareVersions(true, QStringLiteral("$/Old/a.txt"), 11, 0x1000000002ull, nullptr);
    m_workers->CompareVersions(true, QStringLiteral("$/Gone/z.txt"), 99, 4, nullptr);
    m_workers->CompareWithLabel(QStringLiteral("$/Old"), 0, QStringLiteral("Release 1"), nullptr);
    ASSERT_EQ(m_dialog.requests.size(), 3u);
    EXPECT_EQ(m_dialog.requests[0],
        (CShowDifferencesRequest {
            true, "$/P/a.txt", DiffSideText::Version, "68719476738", "$/P/a.txt", DiffSideText::Latest, ""}));
    EXPECT_EQ(m_dialog.requests[1].sourcePath, QStringLiteral("$/Gone/z.txt"));
    EXPECT_EQ(m_dialog.requests[2],
        (CShowDifferencesRequest {
            false, "$/Old", DiffSideText::Label, "Release 1", "$/Old", DiffSideText::Latest, ""}));
}

// With the option empty and only a compare program installed (kompare compares but does not merge),
// the comparison runs with it: the check looks for a compare program, not for a merge program.
TEST_F(ShowDifferencesWorkersTest, ACompareOnlyProgramOnPathIsEnoughToCompare)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString kompare = bin.filePath(QStringLiteral("kompare"));
    {
        // The inner block closes the file, and so writes it out, before its permissions change and
        // anything looks for it.
        QFile file(kompare);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
    }
    ASSERT_TRUE(QFile::setPermissions(kompare, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray savedPath = qgetenv("PATH");
    // PATH holds just this directory, so a compare program installed on the test machine cannot be
    // found instead.
    qputenv("PATH", QFile::encodeName(bin.path()));
    m_options.SetCompareTool(QString());
    m_existingTool = kompare;

    const bool exists = m_workers->CheckCompareToolExists();
    m_workers->OnShowDifferences({1, "$/P", {"a.txt", "b.txt"}});
    // The environment belongs to the whole process. It is restored before the checks because a
    // failing ASSERT returns from the test at once and would leave later tests with the changed
    // PATH.
    qputenv("PATH", savedPath);

    EXPECT_TRUE(exists);
    ASSERT_EQ(m_runner.calls.size(), 1u);
    EXPECT_EQ(m_runner.calls[0].program, kompare);
    EXPECT_TRUE(m_output.empty());
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
