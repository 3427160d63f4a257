// The sweeps of leftovers take what killed writers left and never a temp file a live writer holds,
// however old it looks: the clock may have moved while it was written.
#include "foundation/client_temp_entries.h"
#include "foundation/kv_exception.h"
#include "platform/atomic_file_writer.h"
#include "tests/support/aged_entries.h"
#include "transfer/leftover_sweep.h"
#include "transfer/received_file_batch.h"
#include "transfer/scoped_temp_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A package's temp file being received (held by its scope) and a work file a killed transfer left
// (held by no one), both looking two hours old: each sweep of the folder takes the leftover alone.
TEST(LeftoverSweepTest, AHeldTempFileStaysWhateverItsAgeAndALeftoverGoes)
{
    const std::function<void(const QString&)> sweeps[] = {
        [](const QString& folder) { LeftoverSweep::SweepFolder(folder); },
        [](const QString& folder) { ClientTempEntries::SweepOldEntries(folder); },
        [](const QString& folder) { ClientTempEntries::RemoveAllEntries(folder); },
    };
    for (size_t sweep = 0; sweep < std::size(sweeps); ++sweep) {
        SCOPED_TRACE(sweep);
        QTemporaryDir folder;
        const QString leftover
            = folder.filePath(ClientTempEntries::MakeWorkFileName(QStringLiteral("getfile")));
        WriteFile(leftover, "killed");
        CScopedTempFile package(folder.path(), QStringLiteral("getfile"));
        WriteFile(package.Path(), "in flight");
        AgedEntries aged;
        ASSERT_TRUE(aged.AgeHours(leftover, 2));
        ASSERT_TRUE(aged.AgeHours(package.Path(), 2));

        sweeps[sweep](folder.path());

        EXPECT_FALSE(QFile::exists(leftover));
        EXPECT_TRUE(QFile::exists(package.Path()));
    }
}

// With the clock two hours ahead every temp file looks old to a sweep (and a replacement's own sweep
// takes any age). Writers of each kind make and fill their temp files while another thread sweeps
// their folder without a pause: none loses its file, whether the sweep comes to it before or after
// its writer holds it.
TEST(LeftoverSweepTest, NoWriterLosesItsTempFileToASweepAtTheSameTime)
{
    QTemporaryDir folder;
    const QString received = folder.filePath(QStringLiteral("received.txt"));
    const QString replaced = folder.filePath(QStringLiteral("replaced.txt"));
    WriteFile(received, "old");
    WriteFile(replaced, "old");
    struct Writer
    {
        const char* what;
        std::function<bool()> write;
    };
    const Writer writers[] = {
        {"a transfer's temp file",
            [&] {
                CScopedTempFile temp(folder.path(), QStringLiteral("getfile"));
                return QFile::exists(temp.Path());
            }},
        {"a received file replacing its target",
            [&] {
                try {
                    CReceivedFileBatch batch;
                    CReceivedFileBatch::CFile file(batch, received);
                    file.Write("new", 3);
                    file.Commit(false);
                    batch.Finish();
                    return batch.TakeUnsynced().empty();
                } catch (const CKVException&) {
                    return false;
                }
            }},
        {"a replacement",
            [&] {
                return CAtomicFileWriter::Replace(replaced, "new", CAtomicFileWriter::Mode::Exactly(0600))
                    == 0;
            }},
    };
    std::atomic<bool> done {false};
    std::thread sweeper([&] {
        while (!done) {
            LeftoverSweep::SweepFolder(folder.path(), std::chrono::hours(-2));
            CAtomicFileWriter::RemoveStaleTempFiles(replaced, std::chrono::seconds(0));
        }
    });
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        int lost = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < end; ++i)
            lost += writer.write() ? 0 : 1;
        EXPECT_EQ(lost, 0);
    }
    done = true;
    sweeper.join();
}

} // namespace
