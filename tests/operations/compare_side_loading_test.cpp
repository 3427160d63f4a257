// A project comparison whose sides are loaded through the progress runner: a working folder against
// the server's project finds what GNU diff finds on the same two trees, and the local scan never
// leaves the folder through a link.
#include "compare/project_compare.h"
#include "operations/compare_side_loading.h"
#include "working_copy_fixture.h"

#include <QProcess>

#include <set>

namespace {

// Builds one small tree three times: in the loopback server's repository under $/Cmp, as a plain
// server-image folder on disk, and in the working folder. The tests load the sides through
// CRunnerCompareSideLoader or LoadLocalFolderTree. The image exists so that diff can read the
// server's tree as files, and its findings then serve as the expected result for CProjectCompare.
class CompareSideLoadingTest : public WorkingCopyFixture
{
protected:
    // The same relative file on the server and, unless serverOnly, in the local folder.
    struct TreeFile
    {
        QString path;
        // Emptiness marks absence, so the table cannot describe a file of zero length on either
        // side.
        QByteArray server; // empty: not on the server
        QByteArray local; // empty: not in the local folder
    };

    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        Server().EditRepository([&](testserver::Repository& repo) { repo.AddProject(kProject); });
        for (const TreeFile& f : kFiles) {
            if (!f.server.isEmpty()) {
                // Each server file is written twice with the same bytes, into the repository and
                // into the image. If the two drifted apart, diff would judge another tree than the
                // one the loader reads.
                AddFile(kProject + QLatin1Char('/') + f.path, f.server);
                WriteFile(ServerImage(f.path), f.server);
            }
            if (!f.local.isEmpty())
                WriteFile(Work(f.path), f.local);
        }
        int cancelled = 0;
        QString message;
        // The project was put straight into the repository, so the client has to read the tree
        // before a test may rely on its cache. The refresh's output is dropped afterwards.
        ASSERT_EQ(m_runner->RefreshProject(QStringLiteral("$/"), 0, 0, cancelled, message), 0);
        m_output.lines.clear();
    }

    QString ServerImage(const QString& relative = QString()) const
    {
        // Called without an argument this returns the image's root with a trailing '/', while
        // Work() returns its root without one. The path cutting below depends on that difference.
        return m_dir.filePath(QStringLiteral("server-image/") + relative);
    }

    CCompareSide LocalSide() const
    {
        CCompareSide side;
        side.path = Work();
        side.kind = CompareSideLocalFolder;
        return side;
    }

    // The default asks for the latest version. Tests pass CompareSideCachedVersion or a real
    // version number through the same field.
    CCompareSide ServerSide(uint64_t version = CompareSideLatestVersion) const
    {
        CCompareSide side;
        side.path = kProject;
        side.kind = CompareSideServerProject;
        side.version = version;
        return side;
    }

    // What diff -rq reports, as "differ x", "local x" and "server x" with paths relative to the roots.
    std::set<QString> DiffFindings()
    {
        QProcess diff;
        // cleanPath takes the trailing '/' off. With it, diff would name the root with its slash,
        // the code below would add a second one, and "server only.txt" would come out as "/server
        // only.txt".
        diff.start(QStringLiteral("diff"), {QStringLiteral("-rq"), Work(), QDir::cleanPath(ServerImage())});
        // diff exits with 1 when it finds differences, so only its finishing in time is checked,
        // not its exit code.
        EXPECT_TRUE(diff.waitForFinished(30000));
        std::set<QString> findings;
        const QString local = Work() + QLatin1Char('/');
        const QString server = ServerImage(); // ends with '/'
        for (const QString& line : QString::fromUtf8(diff.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("Files "))) {
                // The line reads "Files A and B differ", and field 1 between spaces is A, the
                // local path because Work() is passed first. This needs paths without spaces,
                // which holds for the differing files a.txt and sub/b.txt.
                const QString first = line.section(QLatin1Char(' '), 1, 1);
                findings.insert(QStringLiteral("differ ") + first.mid(local.size()));
            } else if (line.startsWith(QStringLiteral("Only in "))) {
                // The line reads "Only in FOLDER: NAME", with a prefix of 8 characters. The name
                // is everything after the first ": ", so names with spaces such as "local
                // only.txt" stay whole.
                const QString folder = line.mid(8).section(QStringLiteral(": "), 0, 0);
                const QString name = line.section(QStringLiteral(": "), 1);
                // The added '/' lets the root itself match and keeps a folder that merely begins
                // with the same letters from matching. For gone.txt the folder ends in sub/deep,
                // the cut leaves "sub/deep/", and the finding is "server sub/deep/gone.txt".
                const bool isLocal = (folder + QLatin1Char('/')).startsWith(local);
                QString relative
                    = (folder + QLatin1Char('/')).mid(isLocal ? local.size() : server.size()) + name;
                findings.insert((isLocal ? QStringLiteral("local ") : QStringLiteral("server ")) + relative);
            }
        }
        return findings;
    }

    // The same from the comparison's rows.
    static std::set<QString> CompareFindings(CProjectCompare& compare, const QString& localRoot)
    {
        // a is the first side given to the comparison and b the second, so callers must pass the
        // local side first. Rows with the same index belong together.
        CCompareSideResult a;
        CCompareSideResult b;
        EXPECT_EQ(compare.GetResults(a, b), 0);
        std::set<QString> findings;
        const QString serverRoot = kProject + QLatin1Char('/');
        for (size_t i = 0; i < a.rows.size(); ++i) {
            const int32_t status = a.rows[i].status;
            // localRoot has no trailing '/', hence the extra 1 in the cuts, whereas serverRoot
            // already includes it. A row found only on the server takes its path from b.
            if (status == DiffStatusDifferent)
                findings.insert(QStringLiteral("differ ") + a.rows[i].record.path.mid(localRoot.size() + 1));
            else if (status == DiffStatusOnlyInCompare)
                findings.insert(QStringLiteral("local ") + a.rows[i].record.path.mid(localRoot.size() + 1));
            else if (status == DiffStatusOnlyInTo)
                findings.insert(QStringLiteral("server ") + b.rows[i].record.path.mid(serverRoot.size()));
        }
        return findings;
    }

    // Static because CompareFindings, a static method, needs it too.
    static inline const QString kProject = QStringLiteral("$/Cmp");
    // sub/b.txt differs in its line ending alone, so a comparison that ignored line endings would
    // miss a finding that diff reports.
    const std::vector<TreeFile> kFiles {
        {QStringLiteral("a.txt"), "server a\r\n", "local a\r\n"},
        {QStringLiteral("same.txt"), "same\r\n", "same\r\n"},
        {QStringLiteral("sub/b.txt"), "b\r\n", "b\n"},
        {QStringLiteral("sub/same.txt"), "s\r\n", "s\r\n"},
        {QStringLiteral("sub/deep/c.txt"), "c\r\n", "c\r\n"},
        {QStringLiteral("sub/deep/gone.txt"), "gone\r\n", {}},
        {QStringLiteral("server only.txt"), "x\r\n", {}},
        {QStringLiteral("serverdir/x.txt"), "x\r\n", {}},
        {QStringLiteral("local only.txt"), {}, "y\r\n"},
        {QStringLiteral("localdir/y.txt"), {}, "y\r\n"},
    };
};

TEST_F(CompareSideLoadingTest, WorkingFolderAgainstTheServersProjectFindsWhatDiffFinds)
{
    CProjectCompare compare(LocalSide(), ServerSide(), true, true, true, true, false,
        std::make_unique<CRunnerCompareSideLoader>(*m_runner));
    QString error;
    ASSERT_EQ(compare.Compare(error), 0) << error.toStdString();
    const std::set<QString> expected = DiffFindings();
    // The seven are a.txt and sub/b.txt as different, "local only.txt" and localdir as local, and
    // "server only.txt", serverdir and sub/deep/gone.txt as server. A folder present on one side
    // counts once, without its contents. The check also catches a diff that printed nothing.
    ASSERT_EQ(expected.size(), 7u) << "the fixture's differences";
    EXPECT_EQ(CompareFindings(compare, Work()), expected);
    EXPECT_GE(Requests(20), 1) << "the latest version is read anew first";

    // The cached version is taken as it stands, without a request.
    Server().ClearRecords();
    CProjectCompare cached(LocalSide(), ServerSide(CompareSideCachedVersion), true, true, true, true, false,
        std::make_unique<CRunnerCompareSideLoader>(*m_runner));
    ASSERT_EQ(cached.Compare(error), 0) << error.toStdString();
    EXPECT_EQ(CompareFindings(cached, Work()), expected);
    // The records were cleared just before, so a single frame sent by the cached comparison fails
    // this.
    EXPECT_EQ(Server().ReceivedFrames().size(), 0u);
}

TEST_F(CompareSideLoadingTest, AVersionSideIsListedIntoACacheOfItsOwn)
{
    // The version is read before later.txt is added, so it names the project's last state without
    // that file.
    const uint64_t projectVersion = [&] {
        uint64_t version = 0;
        Server().EditRepository([&](testserver::Repository& repo) {
            version = repo.FindPath(kProject)->Latest().version;
            repo.AddFile(kProject + QStringLiteral("/later.txt"), "later\r\n");
        });
        return version;
    }();
    CRunnerCompareSideLoader loader(*m_runner);
    DirectoryStruct tree;
    QString error;
    ASSERT_EQ(loader.LoadSide(ServerSide(projectVersion), tree, error), 0) << error.toStdString();
    CFileRecordArray children;
    ASSERT_EQ(tree.GetChildren(kProject, children, error), 0);
    std::set<QString> names;
    for (const CFileRecord& record : children)
        names.insert(record.name);
    EXPECT_TRUE(names.count(QStringLiteral("a.txt")));
    EXPECT_TRUE(names.count(QStringLiteral("sub")));
    EXPECT_FALSE(names.count(QStringLiteral("later.txt")));
    // A hit would mean that the load had brought the session's cache up to the server's present
    // state.
    EXPECT_FALSE(Session().GetDirectoryCache().FindFileByPath(kProject + QStringLiteral("/later.txt")))
        << "the session's cache is not touched";

    // As of a label: the sample's label on $/Sample.
    CCompareSide labelled;
    labelled.path = QStringLiteral("$/Sample");
    labelled.kind = CompareSideServerLabel;
    labelled.labelId = 1;
    labelled.labelProjectId = IdOf(labelled.path);
    DirectoryStruct labelTree;
    ASSERT_EQ(loader.LoadSide(labelled, labelTree, error), 0) << error.toStdString();
    // Both containers are reused, so they are emptied to keep entries of the first tree out of the
    // label's check.
    children.clear();
    ASSERT_EQ(labelTree.GetChildren(QStringLiteral("$/Sample"), children, error), 0);
    names.clear();
    for (const CFileRecord& record : children)
        names.insert(record.name);
    EXPECT_EQ(names, (std::set<QString> {QStringLiteral("README.txt"), QStringLiteral("src")}));
}

TEST_F(CompareSideLoadingTest, FailuresAreReportedWithTheirTexts)
{
    CRunnerCompareSideLoader loader(*m_runner);
    struct Case
    {
        const char* name;
        CCompareSide side;
        // A value of -1 accepts every result but 0, for the case whose code is not fixed. An empty
        // error text likewise means that the text is not checked.
        int expected;
        QString error;
    };
    CCompareSide uncached = ServerSide(CompareSideCachedVersion);
    uncached.path = QStringLiteral("$/Nowhere");
    CCompareSide badKind = LocalSide();
    badKind.kind = 7;
    CCompareSide missingLabel;
    missingLabel.path = kProject;
    missingLabel.kind = CompareSideServerLabel;
    missingLabel.labelId = 99;
    missingLabel.labelProjectId = IdOf(kProject);
    for (const Case& c : {Case {"not cached", uncached, 1, QStringLiteral("Project does not exsit!")},
             Case {"unknown kind", badKind, 1, QStringLiteral("PathType Error!")},
             Case {"label the server does not know", missingLabel, -1, QString()}}) {
        SCOPED_TRACE(c.name);
        // Tree and error are new for each case, so a text left by the previous one cannot satisfy
        // the check.
        DirectoryStruct tree;
        QString error;
        const int result = loader.LoadSide(c.side, tree, error);
        if (c.expected >= 0) {
            EXPECT_EQ(result, c.expected);
        } else {
            EXPECT_NE(result, 0);
        }
        if (!c.error.isEmpty()) {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST_F(CompareSideLoadingTest, TheLocalScanLeavesOutLinksAndHiddenEntries)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    WriteFile(outside.filePath(QStringLiteral("secret.txt")), "outside\n");
    // One link leads to a folder and the next to a file, since a scan could treat the two
    // differently.
    ASSERT_TRUE(QFile::link(outside.path(), Work(QStringLiteral("link-to-outside"))));
    ASSERT_TRUE(
        QFile::link(outside.filePath(QStringLiteral("secret.txt")), Work(QStringLiteral("file-link"))));
    WriteFile(Work(QStringLiteral(".hidden")), "h\n");
    DirectoryStruct tree;
    QString error;
    ASSERT_EQ(LoadLocalFolderTree(LocalSide(), tree, error), 0);
    CFileRecordArray children;
    ASSERT_EQ(tree.GetChildren(Work(), children, error), 0);
    for (const CFileRecord& record : children) {
        EXPECT_NE(record.name, QStringLiteral("link-to-outside"));
        EXPECT_NE(record.name, QStringLiteral("file-link"));
        EXPECT_NE(record.name, QStringLiteral(".hidden"));
    }
    // The count covers files and folders of the top level only. With both links and the hidden
    // file let in it would be 8.
    EXPECT_EQ(children.size(), 5u); // a.txt, same.txt, local only.txt, sub, localdir
    CFileRecord root;
    ASSERT_EQ(tree.GetRoot(root, error), 0);
    EXPECT_EQ(root.name, QStringLiteral("w"));
}

} // namespace
