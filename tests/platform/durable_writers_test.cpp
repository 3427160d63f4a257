// The settings writers replace their files so that a power cut leaves the old file or the new one:
// the new file synced before its rename, the folder synced after it.
#include "platform/private_profile.h"
#include "platform/registry_store.h"
#include "tests/support/sync_recorder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

TEST(DurableWriters, SettingsFilesAreSyncedBeforeTheirRenameAndTheirFolderAfter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        const QString folder = dir.filePath(QStringLiteral("config"));
        CRegistryStore store(folder, RegistryHive::CurrentUser);
        ASSERT_TRUE(store.WriteValue(
            QStringLiteral("Software\\Test"), QStringLiteral("first"), RegistryValue::FromDword(1)));
        const SyncRecorder recorder;
        ASSERT_TRUE(store.WriteValue(
            QStringLiteral("Software\\Test"), QStringLiteral("second"), RegistryValue::FromDword(2)));
        EXPECT_EQ(recorder.MissingSyncs(store.FilePath()), "") << "registry store";
    }
    {
        const QString path = dir.filePath(QStringLiteral("tool.ini"));
        ASSERT_TRUE(WritePrivateProfileString(
            QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"), path, 0600));
        const SyncRecorder recorder;
        ASSERT_TRUE(WritePrivateProfileString(
            QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("w"), path, 0600));
        EXPECT_EQ(recorder.MissingSyncs(path), "") << "private profile";
    }
}

} // namespace
