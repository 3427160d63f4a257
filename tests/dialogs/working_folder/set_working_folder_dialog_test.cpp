// Set Working Folder through the real dialog when the directory cache file cannot take the mapping:
// the dialog stays open with the error and the project keeps the mapping it had, in memory and for
// the cache's next save.
#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "mainwindow/main_frame.h"
#include "operations/interactive_session.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_lock.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <optional>

namespace {

using namespace dialogdriving;
using namespace std::chrono_literals;

class SetWorkingFolderDialogTest : public MainFrameRoadFixture
{
protected:
    QString Folder(const QString& name)
    {
        const QString path = m_home.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // The root's mapping as a fresh instance reads it from the cache file.
    QString MappingInFile()
    {
        CDirectoryCache file;
        file.SetCacheFilePath(Cache().GetCacheFilePath());
        QString message;
        EXPECT_TRUE(file.LoadFromFile(message)) << message.toStdString();
        return file.GetWorkingFolder(kRoot);
    }

    const QString kRoot = QStringLiteral("$/");
};

// How the write of the mapping is refused.
enum class Refusal {
    LockHeldByAnotherInstance,
    LockFileCannotBeMade,
};

struct RefusedMappingCase
{
    const char* name;
    const char* before; // the root's mapping before the dialog opens; empty: none
    const char* typed; // the name typed; empty: remove the mapping
    Refusal refusal;
};

TEST_F(SetWorkingFolderDialogTest, ARefusedSaveLeavesTheMappingAsItWas)
{
    const RefusedMappingCase cases[] = {
        {"new mapping, lock held", "", "b", Refusal::LockHeldByAnotherInstance},
        {"changed mapping, lock held", "a", "b", Refusal::LockHeldByAnotherInstance},
        {"removed mapping, lock held", "a", "", Refusal::LockHeldByAnotherInstance},
        {"changed mapping, no lock file", "a", "b", Refusal::LockFileCannotBeMade},
    };
    LogIn();
    Cache().SetLockRetryPolicy({2, 10ms});
    const QString lockPath = CDirectoryCacheLock::LockFilePath(Cache().GetCacheFilePath());
    for (const RefusedMappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = *c.before ? Folder(QString::fromLatin1(c.before)) : QString();
        QString message;
        ASSERT_TRUE(Cache().StoreWorkingFolder(kRoot, before, message)) << message.toStdString();
        m_messages.texts.clear();
        {
            std::optional<CDirectoryCacheLock> otherInstance;
            if (c.refusal == Refusal::LockHeldByAnotherInstance)
                otherInstance.emplace(Cache().GetCacheFilePath());
            else
                ASSERT_TRUE((!QFile::exists(lockPath) || QFile::remove(lockPath)) && QDir().mkdir(lockPath));
            CDialogSetWorkingFolder dialog(*m_frame, kRoot, m_frame.get());
            dialog.show();
            Type(dialog, 1172, *c.typed ? Folder(QString::fromLatin1(c.typed)) : QString());
            Click(dialog, 1273);
            EXPECT_TRUE(dialog.isVisible()) << "the refused mapping was reported as stored";
            ASSERT_EQ(m_messages.texts.size(), 1);
            EXPECT_TRUE(m_messages.texts[0].contains(Cache().GetCacheFilePath()))
                << m_messages.texts[0].toStdString();
            EXPECT_EQ(Cache().GetWorkingFolder(kRoot).toStdString(), before.toStdString())
                << "the refused mapping is in memory";
            if (c.refusal == Refusal::LockFileCannotBeMade)
                ASSERT_TRUE(QDir().rmdir(lockPath));
        }
        ASSERT_TRUE(Cache().SaveToFile(message, true)) << message.toStdString();
        EXPECT_EQ(MappingInFile().toStdString(), before.toStdString())
            << "the refused mapping went out with the next save";
    }
}

} // namespace
