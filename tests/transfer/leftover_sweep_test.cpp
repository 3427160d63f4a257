// The sweeps of leftovers take what killed writers left and never a temp file a live writer holds,
// however old it looks: the clock may have moved while it was written.
#include "foundation/client_temp_entries.h"
#include "tests/support/aged_entries.h"
#include "transfer/leftover_sweep.h"
#include "transfer/scoped_temp_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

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

} // namespace
