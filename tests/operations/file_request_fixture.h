#pragma once

// A session chain logged in to the loopback server in a chosen transport mode, with a working
// folder, for the requests and operations that move file bodies.
#include "tests/operations/base_records.h"
#include "tests/operations/cancel_after_reply.h"
#include "tests/operations/recording_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

class FileRequestSession : public RecordingSession
{
public:
    int AskTrustCertificateAuthority(const QString&, int, const QString&, const QString&) override
    {
        return 1;
    }
    // Sets the cancel flag when the named output line comes through, or at the first full progress
    // report after it: that report comes between a reply and the check of the cancel flag after it.
    void TransferOutputMessages(const CRequestResultArray& messages) override
    {
        for (const CRequestResult& entry : messages) {
            if (!cancelOn.isEmpty() && entry.message == cancelOn)
                SetCancel();
            if (!cancelAtFullProgressAfter.isEmpty() && entry.message == cancelAtFullProgressAfter)
                cancelArmed = true;
        }
        RecordingSession::TransferOutputMessages(messages);
    }
    void TransferProgress(int percent) override
    {
        if (percent == 100 && cancelArmed.exchange(false))
            SetCancel();
        RecordingSession::TransferProgress(percent);
    }
    // Or just after a watched reply was read; a cancel that falls due stays pressed until the session
    // clears it, as the user's would.
    bool IsCanceled() const override
    {
        if (cancelAfterReply != nullptr && cancelAfterReply->Due())
            const_cast<FileRequestSession*>(this)->SetCancel();
        return RecordingSession::IsCanceled();
    }
    void AskUndoCheckOutChangedFile(int& answer, int& applyToAll, const QString&) override
    {
        answer = undoChangedAnswer;
        applyToAll = 0;
    }
    // Answers of the unchanged-file question, taken in order (then: cancelled); the texts asked.
    void AskCheckInUnchangedFile(int& answer, int& applyToAll, const QString& text) override
    {
        unchangedQuestions.push_back(text);
        answer = Answer::Cancelled;
        if (!unchangedAnswers.empty()) {
            answer = unchangedAnswers.front().first;
            applyToAll = unchangedAnswers.front().second;
            unchangedAnswers.erase(unchangedAnswers.begin());
        }
    }
    void AskCheckOutLocation(int& answer, int& applyToAll, const QString& text, int mode) override
    {
        locationQuestions.emplace_back(text, mode);
        answer = locationAnswer;
        applyToAll = 0;
    }
    QString cancelOn;
    QString cancelAtFullProgressAfter;
    std::atomic<bool> cancelArmed {false};
    const CancelAfterReply* cancelAfterReply = nullptr;
    int undoChangedAnswer = Answer::Cancelled;
    std::vector<std::pair<int, int>> unchangedAnswers;
    QStringList unchangedQuestions;
    int locationAnswer = Answer::No;
    std::vector<std::pair<QString, int>> locationQuestions;
};

class FileRequestFixture : public OperationSessionFixture<FileRequestSession>
{
protected:
    void Open(int transportMode = Protocol::Plain)
    {
        StartServer(transportMode);
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("temp"))));
        Session().SetTempFolder(work.filePath(QStringLiteral("temp")));
        OpenByOperations();
        Session().TakeLines();
        Session().SetProgressRange(0, 100);
        Server().ClearRecords();
    }

    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = work.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The latest body of a server file, or "<missing>".
    QByteArray ServerBody(const QString& path)
    {
        QByteArray body("<missing>");
        Server().EditRepository([&](testserver::Repository& repo) {
            if (const testserver::RepoItem* item = repo.FindPath(path); item != nullptr && !item->isProject)
                body = item->Latest().body;
        });
        return body;
    }

    uint64_t ServerVersion(const QString& path)
    {
        uint64_t version = 0;
        Server().EditRepository([&](testserver::Repository& repo) {
            if (const testserver::RepoItem* item = repo.FindPath(path); item != nullptr)
                version = item->Latest().version;
        });
        return version;
    }

    uint64_t IdOf(const QString& path)
    {
        uint64_t id = 0;
        Server().EditRepository([&](testserver::Repository& repo) {
            if (const testserver::RepoItem* item = repo.FindPath(path))
                id = item->id;
        });
        return id;
    }

    // Checks the file out to admin on the server, as a check out from this computer would, and keeps
    // this client's record of the copy's base (the latest version) as that check out writes it.
    void CheckOutOnServer(const QString& path, const QString& localPath, const QString& machine = {})
    {
        uint64_t id = 0;
        uint64_t version = 0;
        QByteArray body;
        Server().EditRepository([&](testserver::Repository& repo) {
            const testserver::RepoItem* item = repo.FindPath(path);
            ASSERT_NE(item, nullptr);
            testserver::CheckOutRecord record;
            record.itemId = item->id;
            record.user = QStringLiteral("admin");
            record.version = item->Latest().version;
            record.machine = machine.isEmpty() ? Session().GetComputerName() : machine;
            record.localPath = localPath;
            repo.checkOuts.push_back(record);
            id = item->id;
            version = record.version;
            body = item->Latest().body;
        });
        KeepBaseRecord(Session().GetDirectoryCache(), CacheFilePath(), id, localPath, version, body);
    }

    // The directory cache file the records of the copies' bases are kept beside.
    QString CacheFilePath() const { return work.filePath(QStringLiteral("cache/admin.KV")); }

    bool CheckedOutByAdmin(const QString& path)
    {
        return Server_CheckOutUsers(path).contains(QStringLiteral("admin"), Qt::CaseInsensitive);
    }

    QString Server_CheckOutUsers(const QString& path)
    {
        QString users;
        Server().EditRepository([&](testserver::Repository& repo) {
            if (const testserver::RepoItem* item = repo.FindPath(path))
                users = repo.CheckOutUsers(item->id);
        });
        return users;
    }

    static bool HasLine(const std::vector<StatusLine>& lines, const QString& text, int kind)
    {
        return std::find(lines.begin(), lines.end(), StatusLine(text, kind)) != lines.end();
    }

    QTemporaryDir work;
    int cancelled = -1;
    QString message;
};
