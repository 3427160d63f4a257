#include "foundation/disk_file_replacement.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "foundation/memory_file_body.h"
#include "tests/support/memory_budget_scope.h"
#include "tests/support/sync_recorder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

void WriteDisk(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every way the file layer replaces a file on disk puts the new content on the disk before the
// rename and the rename itself after it, so that a power cut leaves the old file or the new one.
TEST(DurableReplacement, TheFileLayerSyncsTheFileBeforeTheRenameAndTheFolderAfter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const MemoryBudgetScope budget(64 << 20);
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QString source = dir.filePath(QStringLiteral("source.txt"));
    const struct
    {
        const char* name;
        std::function<void()> replace;
    } cases[] = {
        {"replacement written directly",
            [&] {
                CDiskFileReplacement replacement(target);
                replacement.Write("new", 3);
                replacement.Commit();
            }},
        {"flush of a body held in memory",
            [&] {
                CLocalFile file;
                OpenLocalFile(target,
                    CLocalFile::modeCreate | CLocalFile::modeReadWrite | CLocalFile::shareExclusive
                        | CLocalFile::typeBinary,
                    file);
                ASSERT_TRUE(file.IsInMemory());
                file.Write("held", 4);
                file.Close();
                FlushMemoryFile(target);
            }},
        {"copy on disk", [&] { DiskCopyFile(source, target, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDisk(target, "old");
        WriteDisk(source, "copied");
        const SyncRecorder recorder;
        c.replace();
        EXPECT_EQ(recorder.MissingSyncs(target), "");
        ReleaseMemoryFileNoThrow(target);
    }
}

} // namespace
