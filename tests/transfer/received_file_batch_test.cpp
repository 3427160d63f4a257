// Received files placed by CReceivedFileBatch: a writer killed at any point leaves the old file or
// the new one whole, and its leftover is swept by a later write once it is old.
#include "transfer/leftover_sweep.h"
#include "transfer/received_file_batch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

using Step = CReceivedFileBatch::SyncStep;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Where the writer is killed: at a step the batch reports, or half way through the bytes.
enum class KillAt { HalfWritten, AfterSync, AfterRename };

Step g_killStep = Step::FileSynced;

void KillAtStep(Step step, const QString&)
{
    if (step == g_killStep)
        ::raise(SIGKILL);
}

void ReceiveKilled(const QString& target, const QByteArray& fresh, KillAt at)
{
    g_killStep = at == KillAt::AfterRename ? Step::Renamed : Step::FileSynced;
    CReceivedFileBatch::SetSyncObserverForTesting(&KillAtStep);
    CReceivedFileBatch batch;
    CReceivedFileBatch::CFile file(batch, target);
    file.Write(fresh.constData(), fresh.size() / 2);
    if (at == KillAt::HalfWritten)
        ::raise(SIGKILL);
    file.Write(fresh.constData() + fresh.size() / 2, fresh.size() - fresh.size() / 2);
    file.Commit(false);
}

QStringList Leftovers(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (LeftoverSweep::IsLeftoverName(name))
            names << name;
    return names;
}

} // namespace

TEST(ReceivedFileBatchTest, AKilledWriterLeavesTheOldFileOrTheNewOneWhole)
{
    struct Case
    {
        const char* name;
        KillAt at;
        bool newInPlace;
    };
    const Case cases[] = {
        {"half written", KillAt::HalfWritten, false},
        {"synced, not renamed", KillAt::AfterSync, false},
        {"renamed", KillAt::AfterRename, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("report.doc"));
        WriteFile(target, "the user's copy");
        const QByteArray fresh(300000, 'n');
        EXPECT_EXIT(ReceiveKilled(target, fresh, c.at), ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(ReadAll(target), c.newInPlace ? fresh : QByteArray("the user's copy"));
        EXPECT_EQ(Leftovers(folder.path()).size(), c.newInPlace ? 0 : 1);

        // The next write there sweeps the leftover once it is old enough to be no one's.
        for (const QString& name : Leftovers(folder.path())) {
            const timeval old {::time(nullptr) - 2 * 3600, 0};
            const timeval times[2] = {old, old};
            ASSERT_EQ(::utimes(QFile::encodeName(folder.filePath(name)).constData(), times), 0);
        }
        CReceivedFileBatch batch;
        CReceivedFileBatch::CFile file(batch, target);
        file.Write("again", 5);
        file.Commit(false);
        EXPECT_EQ(ReadAll(target), QByteArray("again"));
        EXPECT_TRUE(Leftovers(folder.path()).isEmpty()) << Leftovers(folder.path()).join(' ').toStdString();
    }
}
