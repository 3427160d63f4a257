#pragma once

// A session started through the progress runner against the loopback server, with a scripted
// prompter, a private working folder and the readers the tests of file-moving operations check the
// working folder, the control files, the directory cache and the server with.
#include "cancel_after_reply.h"
#include "fake_status_view.h"
#include "operations/progress_runner.h"
#include "recording_session.h"
#include "scripted_prompter.h"
#include "tests/server/server_results.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/scc_cache_file.h"
#include "workspace/scc_project_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>

// The interactive session with the test's own tool options; it can press Cancel when a given line of
// the transfer manager comes through, or just after a watched reply was read.
class WorkingCopySession : public CInteractiveSession
{
public:
    int LoadToolOptions(CClientOptions& options, QString& status) override
    {
        options = CClientOptions(*store, secrets);
        return options.Load(status);
    }
    void TransferOutputMessages(const CRequestResultArray& messages) override
    {
        for (const CRequestResult& entry : messages)
            if (!cancelOn.isEmpty() && entry.message == cancelOn)
                SetCancel();
        CInteractiveSession::TransferOutputMessages(messages);
    }
    // A cancel that falls due stays pressed until the session clears it, as the user's would.
    bool IsCanceled() const override
    {
        if (cancelAfterReply && cancelAfterReply->Due())
            const_cast<WorkingCopySession*>(this)->SetCancel();
        return CInteractiveSession::IsCanceled();
    }

    CRegistryStore* store = nullptr;
    const CancelAfterReply* cancelAfterReply = nullptr;
    FakeSecretStore secrets;
    QString cancelOn;
};

class WorkingCopyFixture : public OperationSessionFixture<WorkingCopySession>
{
protected:
    void SetUp() override
    {
        OperationSessionFixture<WorkingCopySession>::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        Session().store = &SettingsStore();
        Session().SetPrompter(&m_prompter);
        m_runner = std::make_unique<CProgressRunner>(
            Session(),
            [this](CProgressRunner&) { return std::make_unique<FakeStatusView>(m_shown, 0, nullptr); },
            &m_output);
        StartServer();
        OpenByOperations();
        ASSERT_NO_FATAL_FAILURE(StartSession());
        m_output.lines.clear();
        Server().ClearRecords();
    }

    void TearDown() override
    {
        Session().SetPrompter(nullptr);
        OperationSessionFixture<WorkingCopySession>::TearDown();
    }

    // Starts a session on the test's connection, as the client does when it starts (and again after a
    // restart, with the directory cache it saved).
    void StartSession()
    {
        CSessionStartSettings settings;
        settings.tempFolder = m_dir.filePath(QStringLiteral("temp"));
        settings.server = QStringLiteral("127.0.0.1");
        settings.port = QString::number(Port());
        settings.repository = QStringLiteral("Sample");
        settings.user = QStringLiteral("admin");
        settings.cacheFolder = m_dir.filePath(QStringLiteral("cache"));
        int created = 0;
        int cancelled = 0;
        QString message;
        ASSERT_EQ(m_runner->StartSession(settings, created, cancelled, message), 0) << message.toStdString();
    }

    // $/Sample in the cache, with the test's working folder.
    void MapSampleToWork()
    {
        CDirectoryCache& cache = Session().GetDirectoryCache();
        COperationClient::EnsureProjectInCache(QStringLiteral("$/Sample"), cache);
        ASSERT_TRUE(cache.SetWorkingFolder(QStringLiteral("$/Sample"), Work()));
    }

    QString Work(const QString& name = QString()) const
    {
        return name.isEmpty() ? m_dir.filePath(QStringLiteral("w"))
                              : m_dir.filePath(QStringLiteral("w/") + name);
    }

    uint64_t AddFile(const QString& path, const QByteArray& body)
    {
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) { id = repo.AddFile(path, body); });
        return id;
    }

    uint64_t IdOf(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) { id = repo.FindPath(path)->id; });
        return id;
    }

    // A check in of the file by user, made on the server directly.
    void CheckInAs(uint64_t id, const QString& user, const QByteArray& body)
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(id, body, user, QStringLiteral("a change of ") + user);
        });
    }

    // A check out made by user on another computer (or, for admin, on this one).
    void CheckOutOnServer(uint64_t id, const QString& user, bool exclusive, const QString& machine)
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            testserver::CheckOutRecord record;
            record.itemId = id;
            record.user = user;
            record.date = repo.NowTime();
            record.version = repo.Find(id)->Latest().version;
            record.machine = machine;
            record.localPath = Work(QStringLiteral("x"));
            record.exclusive = exclusive;
            repo.checkOuts.push_back(record);
        });
    }

    // The server's check out of the file by user; null when there is none.
    std::optional<testserver::CheckOutRecord> ServerCheckOut(uint64_t id, const QString& user)
    {
        std::optional<testserver::CheckOutRecord> found;
        Server().EditRepository([&](testserver::Repository& repo) {
            for (const testserver::CheckOutRecord& c : repo.checkOuts)
                if (c.itemId == id && c.user.compare(user, Qt::CaseInsensitive) == 0)
                    found = c;
        });
        return found;
    }

    // Reads project (with its sub-projects when recursive) from the server into the cache; the refresh's
    // result, and its message in message when asked for.
    int Refresh(const QString& project, int recursive, QString* message = nullptr)
    {
        int cancelled = 0;
        QString text;
        const int result = m_runner->Run([&](COperationClient& session) {
            return session.RefreshProject(project, 0, 0, recursive, cancelled, text);
        });
        if (message)
            *message = text;
        return result;
    }

    int Requests(int32_t command)
    {
        const auto frames = Server().ReceivedFrames();
        return static_cast<int>(std::count_if(
            frames.begin(), frames.end(), [command](const auto& frame) { return frame.command == command; }));
    }

    bool HasLine(const QString& text, int kind) const
    {
        return std::find(m_output.lines.begin(), m_output.lines.end(), std::make_pair(text, kind))
            != m_output.lines.end();
    }

    // Makes a shell script the merge program, passed base, theirs, yours, result and the two pane
    // labels as $1 to $6, and sets the visual merge mode.
    void UseMergeProgram(const QByteArray& script, int visualMergeMode)
    {
        const QString program = m_dir.filePath(QStringLiteral("merge-program"));
        WriteShellScript(program, script);
        ChangeOptions([&](CClientOptions& options) {
            options.SetCompareTool(program);
            options.SetMergeThreeFileArguments(QStringLiteral(
                "%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE% %FIRST_LABEL% %SECOND_LABEL%"));
            options.SetVisualMergeMode(visualMergeMode);
        });
    }

    // No merge program, configured or installed (none on PATH), until the test ends or m_path is
    // reset: merges without conflicts are the client's own, the rest fail.
    void UseNoMergeProgram()
    {
        const QString folder = m_dir.filePath(QStringLiteral("no-programs"));
        ASSERT_TRUE(QDir().mkpath(folder));
        m_path.emplace("PATH", QFile::encodeName(folder));
        ChangeOptions([](CClientOptions& options) {
            options.SetCompareTool(QString());
            options.SetVisualMergeMode(ClientOption::VisualMergeOnConflict);
        });
    }

    // Writes an executable shell script of the given lines.
    static void WriteShellScript(const QString& path, const QByteArray& lines)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + lines + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Loads the client's options, lets change set some of them and saves them.
    void ChangeOptions(const std::function<void(CClientOptions&)>& change)
    {
        CClientOptions options(SettingsStore(), Session().secrets);
        QString status;
        options.Load(status);
        change(options);
        ASSERT_EQ(options.Save(status), 1) << status.toStdString();
    }

    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static void WriteFile(const QString& path, const QByteArray& bytes, bool writable = true)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
        file.close();
        if (!writable)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    // The write bits of the file's mode (root ignores them, so tests look at the bits).
    static mode_t WriteBits(const QString& path)
    {
        struct stat st
        { };
        if (lstat(QFile::encodeName(path).constData(), &st) != 0)
            return 07777;
        return st.st_mode & 0222;
    }

    static SccCacheEntry SccEntry(const QString& folder, uint64_t itemId)
    {
        CSccCacheFile cache;
        cache.SetFolder(folder, false);
        QString message;
        cache.Load(message);
        return cache.GetEntry(itemId);
    }

    static bool BindingNames(const QString& folder, const QString& fileName)
    {
        CSccProjectFile binding;
        binding.SetFilePath(folder + QStringLiteral("/MSSCCPRJ.SCC"));
        QString message;
        return binding.Load(message) && binding.FindEntry(fileName) >= 0;
    }

    CCachedFileInfo Cached(const QString& serverPath)
    {
        return Session().GetDirectoryCache().GetFileByPath(serverPath);
    }

    // The cached tree, one line per project, file and working folder with the fields operations
    // change: two images differ exactly when something changed the cache.
    QStringList CacheImage()
    {
        QStringList lines;
        AppendCacheImage(QStringLiteral("$/"), lines);
        for (const auto& [project, folder] : Session().GetDirectoryCache().GetWorkingFolders())
            lines << QStringLiteral("W %1 %2").arg(project, folder);
        return lines;
    }

    void AppendCacheImage(const QString& project, QStringList& lines)
    {
        CDirectoryCache& cache = Session().GetDirectoryCache();
        const CCachedProjectInfo info = cache.GetProjectInfo(project);
        lines << QStringLiteral("P %1 name=%2 id=%3 version=%4")
                     .arg(project, info.name)
                     .arg(info.itemId)
                     .arg(info.version);
        CCachedFileInfoArray files;
        cache.GetFileList(project, &files);
        for (const CCachedFileInfo& f : files)
            lines << QStringLiteral("F %1/%2 id=%3 version=%4 size=%5 dates=%6,%7 type=%8 users=%9")
                         .arg(project, f.name)
                         .arg(f.itemId)
                         .arg(f.serverVersion)
                         .arg(f.size)
                         .arg(f.remoteDate)
                         .arg(f.checkInDate)
                         .arg(f.type)
                         .arg(f.CheckOutUsers());
        CCachedProjectInfoArray subProjects;
        cache.GetSubProjectList(project, &subProjects);
        for (const CCachedProjectInfo& sub : subProjects)
            AppendCacheImage(CDirectoryCache::JoinPath(project, sub.name), lines);
    }

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    FakeStatusView::Shown m_shown;
    RecordingOutput m_output;
    std::unique_ptr<CProgressRunner> m_runner;
    std::optional<ScopedEnvironmentVariable> m_path; // PATH
};
