// Check in of 1,000 changed files of 200 KB each (200 MB in 10 folders) to the loopback test server,
// through the project check in with broadband transfers (zipped bodies; deltas only for files above
// the broadband size, so these travel whole), against `svn commit` of the same change from a working
// copy of a local svnserve, in the same run. Each round checks the files out (ours), changes 64 bytes
// in the middle of every file, and times the check in or commit alone; the rounds alternate so a
// change in the machine's load falls on both alike. Both servers keep the change on disk before they
// answer: svnserve's repository syncs each revision, and the test server runs with --sync, which
// journals what arrived and syncs the journal before a check in answers.
#include "bench_session.h"
#include "bench_support.h"

#include "connection/file_transfer_manager.h"
#include "operations/operation_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int Folders = 10;
constexpr int FilesPerFolder = 100;
constexpr int FileSize = 200 * 1024;
constexpr int Rounds = 3;

QString FilePath(const QString& root, int f, int i)
{
    return QStringLiteral("%1/d%2/f%3.txt").arg(root).arg(f, 2, 10, QChar(u'0')).arg(i, 3, 10, QChar(u'0'));
}

void WriteTree(const QString& root)
{
    for (int f = 0; f < Folders; ++f) {
        QDir().mkpath(QStringLiteral("%1/d%2").arg(root).arg(f, 2, 10, QChar(u'0')));
        for (int i = 0; i < FilesPerFolder; ++i) {
            QFile file(FilePath(root, f, i));
            const QByteArray body = bench::TextBody(f * FilesPerFolder + i, FileSize);
            if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
                std::fprintf(stderr, "cannot write the tree\n");
                std::exit(2);
            }
        }
    }
}

// The change of one round: 64 bytes in the middle of every file.
void ChangeTree(const QString& root, int round)
{
    const QByteArray patch = QByteArray("/* round ") + QByteArray::number(round) + " */";
    for (int f = 0; f < Folders; ++f) {
        for (int i = 0; i < FilesPerFolder; ++i) {
            QFile file(FilePath(root, f, i));
            file.setPermissions(file.permissions() | QFile::WriteOwner);
            if (!file.open(QIODevice::ReadWrite) || !file.seek(FileSize / 2)
                || file.write(patch.leftJustified(64, ' ')) != 64) {
                std::fprintf(stderr, "cannot change %s\n", qPrintable(file.fileName()));
                std::exit(2);
            }
        }
    }
}

void Fail(const char* step, const QString& message)
{
    std::fprintf(stderr, "%s failed: %s\n", step, qPrintable(message));
    std::exit(2);
}

// A session logged in to our server with the project checked out into folder and changed.
class OurWorkingCopy
{
public:
    OurWorkingCopy(uint16_t port, const QString& folder, const QString& temp)
        : m_folder(folder)
    {
        if (!bench::OpenSampleSession(m_client, port, temp, m_message))
            Fail("login", m_message);
        m_client.SetTransferMode(1); // broadband: zipped bodies and deltas
        COperationResultArray results;
        if (m_client.GetProject(
                QStringLiteral("$/proj"), 0, 0, folder, 1, 1, CGetOptions {}, m_cancelled, m_message, results)
            != 0)
            Fail("get", m_message);
    }

    void CheckOutAndChange(int round)
    {
        COperationResultArray results;
        if (m_client.CheckOutProject(QStringLiteral("$/proj"), 0, 0, m_folder, QString(), 0, 1, 1, 1,
                CGetOptions {}, m_cancelled, m_message, results)
            != 0)
            Fail("check out", m_message);
        ChangeTree(m_folder, round);
    }

    void CheckIn()
    {
        COperationResultArray results;
        if (m_client.CheckInProject(QStringLiteral("$/proj"), 0, 0, m_folder, 1, 1, 0, 0, 1, 0, 1, 0, 2,
                QStringLiteral("change"), m_cancelled, m_message, results)
            != 0)
            Fail("check in", m_message);
        for (const COperationResult& row : results)
            if (row.result != 0)
                Fail("check in", row.path.Text() + QStringLiteral(": ") + row.message);
        if (results.size() != size_t(Folders) * FilesPerFolder)
            Fail("check in", QStringLiteral("%1 rows").arg(results.size()));
    }

private:
    COperationClient m_client;
    QString m_folder;
    int m_cancelled = 0;
    QString m_message;
};

// svn commit of the working copy; stops the benchmark when it fails.
void SvnCommit(const QString& copy)
{
    QProcess svn;
    svn.setStandardOutputFile(QProcess::nullDevice());
    svn.start(QStringLiteral("svn"),
        {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("change"),
            copy});
    if (!svn.waitForFinished(-1) || svn.exitStatus() != QProcess::NormalExit || svn.exitCode() != 0)
        Fail("svn commit", QString::fromLocal8Bit(svn.readAllStandardError()));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    bench::KeepClientFoldersIn(dir);
    QCoreApplication app(argc, argv);
    const QString tree = dir.filePath(QStringLiteral("data/proj"));
    const QString temp = dir.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    WriteTree(tree);
    std::printf("tree: %d files of %d KB\n", Folders * FilesPerFolder, FileSize / 1024);

    const QString journal = dir.filePath(QStringLiteral("journal"));
    QDir().mkpath(journal);
    QProcess server;
    const uint16_t port = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), dir.filePath(QStringLiteral("data")), QStringLiteral("--sync"), journal});
    OurWorkingCopy ours(port, dir.filePath(QStringLiteral("ours")), temp);

    const QString repository = dir.filePath(QStringLiteral("svnrepo"));
    bench::ImportIntoNewSvnRepository(tree, repository);
    QFile conf(repository + QStringLiteral("/conf/svnserve.conf"));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || conf.write("[general]\nanon-access = write\n") < 0)
        return 2;
    conf.close();
    QProcess svnserve;
    const uint16_t svnPort = bench::StartSvnserve(svnserve, repository);
    const QString svnCopy = dir.filePath(QStringLiteral("svn"));
    bench::RunQuietly(QStringLiteral("svn"),
        {QStringLiteral("checkout"), QStringLiteral("-q"),
            QStringLiteral("svn://127.0.0.1:%1/proj").arg(svnPort), svnCopy});

    int round = 0;
    bench::PairedTimes times;
    for (int i = 0; i < Rounds; ++i) {
        ours.CheckOutAndChange(++round);
        times.ours.push_back(bench::BestOf(1, [&] { ours.CheckIn(); }));
        ChangeTree(svnCopy, ++round);
        times.theirs.push_back(bench::BestOf(1, [&] { SvnCommit(svnCopy); }));
    }
    // What each server wrote to disk for the rounds' changes: our journal, svn's revision files (the
    // import is revision 1).
    const qint64 journalled = QFileInfo(journal + QStringLiteral("/check-ins.journal")).size();
    qint64 revisions = 0;
    for (int revision = 2; revision <= Rounds + 1; ++revision)
        revisions += QFileInfo(QStringLiteral("%1/db/revs/0/%2").arg(repository).arg(revision)).size();
    std::printf("  ours: CheckInProject of $/proj, broadband (zipped bodies, deltas only above %llu KB), to "
                "the loopback test server, which journals the bodies and syncs them to disk before "
                "answering (--sync): %.1f KB a round\n",
        static_cast<unsigned long long>(CFileTransferManager::GetModeParameters(1).bigFileThreshold / 1024),
        double(journalled) / Rounds / 1e3);
    std::printf("  peer: svn commit -q of the working copy over svn:// to a local svnserve, whose "
                "repository syncs the revision to disk before answering: %.1f KB a round\n",
        double(revisions) / Rounds / 1e3);
    std::printf("  each round: 64 bytes changed in the middle of each of the %d files, the check in or "
                "commit alone timed\n",
        Folders * FilesPerFolder);
    bench::ReportPaired("check in, 1,000 files / 200 MB", times, "svn commit (svnserve)");
    bench::SummaryPaired(
        "check in, 1,000 files / 200 MB, synced", times, "svn commit to svnserve, synced", "<= 1.0");
    svnserve.terminate();
    svnserve.waitForFinished();
    server.terminate();
    server.waitForFinished();
    return 0;
}
