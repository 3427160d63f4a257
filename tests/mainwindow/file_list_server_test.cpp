// The file list's status of working files got from the loopback server, read as the list reads them:
// the directory cache from the server's listing and the working folder's "bvtk.scc".
#include "mainwindow/file_list_fill.h"
#include "tests/operations/recording_session.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {
using testserver::Repository;

class FileListServerTest : public OperationSessionFixture<RecordingSession>
{
protected:
    void SetUp() override
    {
        OperationSessionFixture<RecordingSession>::SetUp();
        ASSERT_TRUE(m_work.isValid());
    }

    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(OpenByOperations());
        int cancelled = 0;
        QString message;
        ASSERT_EQ(Session().RefreshProject(QStringLiteral("$/"), 0, 0, 1, cancelled, message), 0)
            << message.toStdString();
    }

    // The statuses the list shows for the project's files in the working folder, by name.
    std::map<QString, QString> Shown(const QString& project, const QString& folder)
    {
        CSccCacheFile scc;
        scc.SetFolder(folder, false);
        QString message;
        scc.Load(message);
        std::map<QString, QString> shown;
        for (const CFileListRow& row : BuildFileListRows(Session().GetDirectoryCache(), scc,
                 {project, folder, QStringLiteral("admin"), QStringLiteral("HOST")}))
            shown[row.name] = FileListRows::StatusText(row.status) + u' ' + QString::number(row.localVersion);
        return shown;
    }

    QTemporaryDir m_work;
};

// The server restarts from a backup that holds the same content, reached by fewer versions and under
// other item ids: the copies that are the server's version show as such, Normal at its version, not
// Modified or Unknown; a copy that differs from the server's still shows so.
TEST_F(FileListServerTest, AfterAServerRestoredFromABackupCopiesOfItsVersionShowNormal)
{
    StartServer(Protocol::Plain, {}, false);
    Server().EditRepository([](Repository& repo) {
        testserver::LoadSampleRepository(repo);
        const uint64_t readme = repo.FindPath(QStringLiteral("$/Sample/README.txt"))->id;
        repo.CheckIn(readme, "Second.\r\n", QStringLiteral("alice"));
        repo.CheckIn(readme, "Third.\r\n", QStringLiteral("alice"));
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString folder = m_work.filePath(QStringLiteral("sample"));
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    CGetOptions options;
    ASSERT_EQ(Session().GetProject(
                  QStringLiteral("$/Sample"), 0, 0, folder, 1, 1, options, cancelled, message, results),
        0)
        << message.toStdString();
    const QString src = folder + QStringLiteral("/src");
    const auto normal = [this](const QString& project) {
        return QString::number(Session().GetDirectoryCache().GetFileByPath(project).serverVersion);
    };
    ASSERT_EQ(Shown(QStringLiteral("$/Sample"), folder),
        (std::map<QString, QString> {{QStringLiteral("README.txt"),
            QStringLiteral("Normal ") + normal(QStringLiteral("$/Sample/README.txt"))}}));

    // The backup: the same files and content, but an item made before them and README's content
    // checked in at once.
    StopServer();
    StartServer(Protocol::Plain, {}, false);
    Server().EditRepository([](Repository& repo) {
        repo.AddProject(QStringLiteral("$/Archive"));
        testserver::LoadSampleRepository(repo);
        repo.CheckIn(
            repo.FindPath(QStringLiteral("$/Sample/README.txt"))->id, "Third.\r\n", QStringLiteral("alice"));
    });
    MakeSession();
    ASSERT_NO_FATAL_FAILURE(Open());
    QFile edited(src + QStringLiteral("/util.h"));
    ASSERT_TRUE(edited.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("#pragma once\r\n// mine\r\n");
    edited.close();

    EXPECT_EQ(Shown(QStringLiteral("$/Sample"), folder),
        (std::map<QString, QString> {{QStringLiteral("README.txt"),
            QStringLiteral("Normal ") + normal(QStringLiteral("$/Sample/README.txt"))}}));
    const std::map<QString, QString> inSrc = Shown(QStringLiteral("$/Sample/src"), src);
    ASSERT_EQ(inSrc.size(), 2u);
    EXPECT_EQ(inSrc.at(QStringLiteral("main.cpp")),
        QStringLiteral("Normal ") + normal(QStringLiteral("$/Sample/src/main.cpp")));
    EXPECT_FALSE(inSrc.at(QStringLiteral("util.h")).startsWith(QStringLiteral("Normal")));
}

} // namespace
