// The folder of users' copies kept before merges: it keeps the newest copies of each file name and
// none past their time, removes nothing but its own copies, and says why a copy could not be kept.
#include "operations/merge_backups.h"
#include "tests/support/aged_entries.h"
#include "tests/support/scoped_environment_variable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

class MergeBackupsTest : public ::testing::Test
{
protected:
    // The copy of a file holding body, kept for itemName.
    QString Keep(const QString& itemName, const QByteArray& body, const QString& what = QString())
    {
        const QString source = m_dir.filePath(QStringLiteral("yours"));
        WriteFile(source, body);
        QString kept;
        QString error;
        EXPECT_TRUE(MergeBackups::Keep(source, itemName, what, kept, error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        return kept;
    }

    static void WriteFile(const QString& path, const QByteArray& body)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(body);
    }

    static QStringList Names()
    {
        return QDir(MergeBackups::Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir m_dir;
    ScopedEnvironmentVariable m_dataHome {
        "XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data")))};
};

// A file's copies beyond its newest ones go when the next copy is kept (a copy of the merge result
// among them); another file's copies, and what the folder holds of no copy's form, stay.
TEST_F(MergeBackupsTest, EachFileNameKeepsItsNewestCopies)
{
    const QString other = Keep(QStringLiteral("$/Docs/guide.txt"), "guide\n");
    const QString sameNameElsewhere = Keep(QStringLiteral("/home/u/w/k.txt.orig"), "orig\n");
    const QString notACopy = MergeBackups::Folder() + QStringLiteral("/k.txt");
    WriteFile(notACopy, "the user's own file\n");
    QStringList kept;
    const int total = MergeBackups::kCopiesPerFile + 3;
    for (int i = 0; i < total; ++i)
        kept << Keep(QStringLiteral("$/Sample/k.txt"), QByteArray::number(i),
            i == 5 ? QStringLiteral("merged") : QString());

    for (int i = 0; i < total; ++i)
        EXPECT_EQ(QFile::exists(kept[i]), i >= total - MergeBackups::kCopiesPerFile) << i;
    QFile newest(kept.back());
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_EQ(newest.readAll(), QByteArray::number(total - 1));
    for (const QString& path : {other, sameNameElsewhere, notACopy})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(Names().size(), MergeBackups::kCopiesPerFile + 3);
}

// Copies made longer ago than they are kept for go when any copy is kept, and at RemoveOld; younger
// ones, and an old file of no copy's form, stay.
TEST_F(MergeBackupsTest, CopiesPastTheirTimeGo)
{
    AgedEntries aged;
    const auto age = [&](const QString& path, std::chrono::seconds howLong) {
        ASSERT_TRUE(aged.Age(path, howLong)) << path.toStdString();
    };
    const std::chrono::seconds past = MergeBackups::kKeptFor + std::chrono::hours(1);
    const std::chrono::seconds within = MergeBackups::kKeptFor - std::chrono::hours(1);
    const QString old = Keep(QStringLiteral("$/Sample/a.txt"), "a\n");
    const QString young = Keep(QStringLiteral("$/Sample/b.txt"), "b\n");
    const QString notACopy = MergeBackups::Folder() + QStringLiteral("/notes");
    WriteFile(notACopy, "the user's own file\n");
    age(old, past);
    age(young, within);
    age(notACopy, past);

    Keep(QStringLiteral("$/Sample/c.txt"), "c\n");
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_TRUE(QFile::exists(notACopy));

    age(young, past);
    MergeBackups::RemoveOld();
    EXPECT_FALSE(QFile::exists(young));
    EXPECT_TRUE(QFile::exists(notACopy));
}

// The line names the copy, the folder and what the failing call said, and no copy is left.
TEST_F(MergeBackupsTest, ACopyThatCannotBeKeptSaysWhy)
{
    struct Case
    {
        const char* name;
        bool folderIsAFile;
        bool sourceExists;
        int reason;
    };
    const Case cases[] = {
        {"a file where the folder goes", true, true, ENOTDIR},
        {"the copy to keep is gone", false, false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = MergeBackups::Folder();
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QDir().mkpath(QFileInfo(folder).path());
        if (c.folderIsAFile)
            WriteFile(folder, "not a folder\n");
        const QString source = m_dir.filePath(QStringLiteral("yours"));
        QFile::remove(source);
        if (c.sourceExists)
            WriteFile(source, "yours\n");
        QString kept;
        QString error;

        EXPECT_FALSE(MergeBackups::Keep(source, QStringLiteral("$/Sample/k.txt"), QString(), kept, error));
        EXPECT_EQ(error,
            QStringLiteral("Your copy of ") + source + QStringLiteral(" could not be kept in ") + folder
                + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(c.reason)));
        if (!c.folderIsAFile)
            EXPECT_TRUE(Names().isEmpty());
    }
}

} // namespace
