// The folder of users' copies kept before merges: it keeps the newest copies of each item, under names
// that tell items apart, and none past their time; it removes nothing but its own copies, none that the
// running operation kept, and says why a copy could not be kept.
#include "operations/merge_backups.h"
#include "tests/support/aged_entries.h"
#include "tests/support/scoped_environment_variable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

class MergeBackupsTest : public ::testing::Test
{
protected:
    // The copy of a file holding body, kept for itemName by run (by a run of its own when none is given).
    QString Keep(const QString& itemName, const QByteArray& body, const QString& what = QString(),
        MergeBackups::RunCopies* run = nullptr)
    {
        const QString source = m_dir.filePath(QStringLiteral("yours"));
        WriteFile(source, body);
        QString kept;
        QString error;
        MergeBackups::RunCopies ownRun;
        EXPECT_TRUE(MergeBackups::Keep(source, itemName, what, run != nullptr ? *run : ownRun, kept, error))
            << error.toStdString();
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

// An item's copies beyond its newest ones go when the next copy is kept (a copy of the merge result
// among them); other items' copies (of the same file name too), and what the folder holds of no copy's
// form, stay.
TEST_F(MergeBackupsTest, EachItemKeepsItsNewestCopies)
{
    const QString other = Keep(QStringLiteral("$/Docs/guide.txt"), "guide\n");
    const QString sameNameElsewhere = Keep(QStringLiteral("/home/u/w/k.txt.orig"), "orig\n");
    const QString sameNameInAnotherProject = Keep(QStringLiteral("$/Other/k.txt"), "other k\n");
    const QString notACopy = MergeBackups::Folder() + QStringLiteral("/k.txt");
    WriteFile(notACopy, "the user's own file\n");
    QStringList kept;
    const int total = MergeBackups::kCopiesPerItem + 3;
    for (int i = 0; i < total; ++i)
        kept << Keep(QStringLiteral("$/Sample/k.txt"), QByteArray::number(i),
            i == 5 ? QStringLiteral("merged") : QString());

    for (int i = 0; i < total; ++i)
        EXPECT_EQ(QFile::exists(kept[i]), i >= total - MergeBackups::kCopiesPerItem) << i;
    QFile newest(kept.back());
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_EQ(newest.readAll(), QByteArray::number(total - 1));
    for (const QString& path : {other, sameNameElsewhere, sameNameInAnotherProject, notACopy})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(Names().size(), MergeBackups::kCopiesPerItem + 4);
}

// A copy's name carries the item's whole path in one file name, so same-named files of different
// projects keep copies a user tells apart; a path too long for a file name keeps its end after a digest
// of the whole.
TEST_F(MergeBackupsTest, CopiesOfSameNamedFilesAreToldApart)
{
    const QString longFolders = QStringLiteral("$/") + QString(100, u'p') + u'/' + QString(300, u'q');
    struct Case
    {
        QString itemName;
        QString name; // the copy's name, its time written as T
        QString what = QString();
    };
    const Case cases[] = {
        {QStringLiteral("$/CMakeLists.txt"), QStringLiteral("CMakeLists.T.txt")},
        {QStringLiteral("$/Apps/One/CMakeLists.txt"), QStringLiteral("Apps%2FOne%2FCMakeLists.T.txt")},
        {QStringLiteral("$/Apps/Two/CMakeLists.txt"), QStringLiteral("Apps%2FTwo%2FCMakeLists.T.merged.txt"),
            QStringLiteral("merged")},
        {QStringLiteral("$/Apps/One%2FCMakeLists.txt"), QStringLiteral("Apps%2FOne%252FCMakeLists.T.txt")},
        {QStringLiteral("$/.config/line\nbreak.d/Makefile"),
            QStringLiteral("%2Econfig%2Fline%0Abreak.d%2FMakefile.T")},
        {QStringLiteral("/home/u/w/k.txt"), QStringLiteral("%2Fhome%2Fu%2Fw%2Fk.T.txt")},
    };
    const QRegularExpression time(QStringLiteral("\\.\\d{8}-\\d{6}(?=\\.|$)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemName.toStdString());
        QString name = QFileInfo(Keep(c.itemName, "yours\n", c.what)).fileName();
        EXPECT_EQ(name.replace(time, QStringLiteral(".T")), c.name);
    }

    for (const QString& folder : {QStringLiteral("a"), QStringLiteral("b")}) {
        const QString name
            = QFileInfo(Keep(longFolders + u'/' + folder + QStringLiteral("/CMakeLists.txt"), "long\n"))
                  .fileName();
        EXPECT_LE(QFile::encodeName(name).size(), 255) << name.toStdString();
        const QRegularExpression form(QStringLiteral("^[0-9a-f]{16}~q+%2F") + folder
            + QStringLiteral("%2FCMakeLists\\.\\d{8}-\\d{6}\\.txt$"));
        EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
    }
    EXPECT_EQ(Names().size(), std::size(cases) + 2);
}

// However many copies of one item a run keeps, each stays while the run goes on (its Output line names
// it); the next run's copy brings the item back to its newest ones.
TEST_F(MergeBackupsTest, ARunKeepsEveryCopyItKept)
{
    MergeBackups::RunCopies run;
    QStringList kept;
    const int total = MergeBackups::kCopiesPerItem + 2;
    for (int i = 0; i < total; ++i)
        kept << Keep(QStringLiteral("$/Sample/k.txt"), QByteArray::number(i), QString(), &run);
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    const QString next = Keep(QStringLiteral("$/Sample/k.txt"), "next run\n");
    EXPECT_TRUE(QFile::exists(next));
    for (int i = 0; i < total; ++i)
        EXPECT_EQ(QFile::exists(kept[i]), i > total - MergeBackups::kCopiesPerItem) << i;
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

        MergeBackups::RunCopies run;
        EXPECT_FALSE(
            MergeBackups::Keep(source, QStringLiteral("$/Sample/k.txt"), QString(), run, kept, error));
        EXPECT_EQ(error,
            QStringLiteral("Your copy of ") + source + QStringLiteral(" could not be kept in ") + folder
                + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(c.reason)));
        if (!c.folderIsAFile)
            EXPECT_TRUE(Names().isEmpty());
    }
}

} // namespace
