// The client's entries in a temp folder: which names are its own, the sweep of old ones at session
// start, "Delete all temporary files", and the removal of one entry that never follows a link.
#include "foundation/client_temp_entries.h"

#include "foundation/global_functions.h"
#include "tests/support/aged_entries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

void WriteFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Sets the entry's own access and modification times (a link's, not its target's), as the client
// stamps a copy with its version's time.
void Stamp(const QString& path, int hours)
{
    const timespec old = {::time(nullptr) - hours * 3600 - 60, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

bool Exists(const QString& path)
{
    struct stat st
    { };
    return ::lstat(Native(path).constData(), &st) == 0;
}

enum class Kind { File, Folder, LinkToFolder };

struct Entry
{
    const char* name;
    Kind kind;
    int hoursOld;
    bool sweptAtStart; // by the sweep of old entries
    bool deletedByAll; // by "Delete all temporary files"
    bool anotherUsers = false; // owned by another user of a shared temp folder
};

// Not this process's user (the tests may run as root, which can give its entries away).
constexpr uid_t kAnotherUser = 54321;

// A temp folder as Options may name it: the client's entries among the user's own.
const Entry kEntries[] = {
    {"~_~_~_getfilekvFT1200000123456789abcdefB5V9T~_.tmp", Kind::File, 2, true, true},
    // Made just now: maybe another running client's, in use.
    {"~_~_~_eolconvertkvFT120000fedcba9876543210B5V9T~_.tmp", Kind::File, 0, false, false},
    {"^_^~_~0918_1200000123456789abcdef0312345a.txt", Kind::File, 25, true, true},
    {"^_^~_~0918_1200000123456789abcdef0012345src", Kind::Folder, 25, true, true},
    {"^_^~_~0918_1300000123456789abcdef0012345young", Kind::Folder, 2, false, true},
    {"^_^~_~annotate-Ab3xYz", Kind::Folder, 25, true, true},
    {"^_^~_~0918_1200000123456789abcdef0112345linked", Kind::LinkToFolder, 25, true, true},
    // The user's own.
    {"report.txt", Kind::File, 25, false, false},
    {".report.202312150930.tmp", Kind::File, 25, false, false},
    {"view", Kind::Folder, 25, false, false},
    {"annotate-Ab3xYz", Kind::Folder, 25, false, false},
    {"~_~_~_my notes B5V9T~_.tmp", Kind::File, 25, false, false},
    {"^_^ holiday", Kind::Folder, 25, false, false},
    {"Eol_0123456789abcdef.temp", Kind::File, 25, false, false},
    {"KV_Temp_notes.txt_0123456789abcdef", Kind::File, 25, false, false},
    // Another user's, in a shared folder without the sticky bit: this user could remove them.
    {"~_~_~_getfilekvFT120000aaaaaaaaaaaaaaaaB5V9T~_.tmp", Kind::File, 2, false, false, true},
    {"^_^~_~0918_120000bbbbbbbbbbbbbbbb0012345theirs", Kind::Folder, 25, false, false, true},
};

class ClientTempEntriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Temp()));
        ASSERT_EQ(::chmod(Native(Temp()).constData(), 0777), 0); // shared, and no sticky bit
        ASSERT_TRUE(QDir().mkpath(Outside()));
        WriteFile(Outside("kept.txt"), "the user's");
    }

    // The entry reads as made that many hours (and a minute) ago.
    void Age(const QString& path, int hours)
    {
        ASSERT_TRUE(m_aged.Age(path, std::chrono::hours(hours) + std::chrono::minutes(1)))
            << path.toStdString();
    }

    QString Temp(const QString& name = QString()) const
    {
        return name.isEmpty() ? m_dir.filePath("temp") : m_dir.filePath("temp/" + name);
    }
    QString Outside(const QString& name = QString()) const
    {
        return name.isEmpty() ? m_dir.filePath("outside") : m_dir.filePath("outside/" + name);
    }

    void Plant(const Entry& entry)
    {
        const QString path = Temp(QString::fromUtf8(entry.name));
        switch (entry.kind) {
        case Kind::File:
            WriteFile(path);
            break;
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(path + "/sub"));
            WriteFile(path + "/sub/copy.txt");
            // A link inside goes as a link.
            ASSERT_EQ(::symlink(Native(Outside()).constData(), Native(path + "/sub/out").constData()), 0);
            ASSERT_EQ(::chmod(Native(path + "/sub/copy.txt").constData(), 0444), 0);
            Age(path + "/sub", entry.hoursOld);
            break;
        case Kind::LinkToFolder:
            ASSERT_EQ(::symlink(Native(Outside()).constData(), Native(path).constData()), 0);
            break;
        }
        if (entry.anotherUsers)
            ASSERT_EQ(::lchown(Native(path).constData(), kAnotherUser, kAnotherUser), 0)
                << path.toStdString();
        Age(path, entry.hoursOld);
    }

    // Viewed copies: one folder each inside the client's view folder.
    void PlantViewCopies()
    {
        const QString view = Temp(ClientTempEntries::ViewFolderName());
        for (const char* copy : {"11-0", "12-3"}) {
            ASSERT_TRUE(QDir().mkpath(view + "/" + copy));
            WriteFile(view + "/" + copy + "/a.txt");
        }
        Age(view + "/11-0", 30);
        Age(view + "/12-3", 1);
        Age(view, 30);
    }

    void ExpectTheOutsideUntouched()
    {
        QFile kept(Outside("kept.txt"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the user's"));
        EXPECT_EQ(QDir(Outside()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {"kept.txt"});
    }

    QTemporaryDir m_dir;
    AgedEntries m_aged;
};

TEST_F(ClientTempEntriesTest, TheSessionStartSweepTakesOnlyOldEntriesOfTheClientsForms)
{
    for (const Entry& entry : kEntries)
        Plant(entry);
    PlantViewCopies();
    ClientTempEntries::SweepOldEntries(Temp());
    for (const Entry& entry : kEntries)
        EXPECT_EQ(Exists(Temp(QString::fromUtf8(entry.name))), !entry.sweptAtStart) << entry.name;
    const QString view = Temp(ClientTempEntries::ViewFolderName());
    EXPECT_FALSE(Exists(view + "/11-0")) << "an old viewed copy";
    EXPECT_TRUE(Exists(view + "/12-3/a.txt")) << "a viewed copy that may still be open";
    ExpectTheOutsideUntouched();
}

// "Delete all temporary files" takes the client's entries of any age but the last few minutes' (the
// temp folder is shared by every running client of the user), and nothing else.
TEST_F(ClientTempEntriesTest, DeleteAllTakesEveryEntryOfTheClientsFormsAndNothingElse)
{
    for (const Entry& entry : kEntries)
        Plant(entry);
    PlantViewCopies();
    ClientTempEntries::RemoveAllEntries(Temp());
    for (const Entry& entry : kEntries)
        EXPECT_EQ(Exists(Temp(QString::fromUtf8(entry.name))), !entry.deletedByAll) << entry.name;
    EXPECT_FALSE(Exists(Temp(ClientTempEntries::ViewFolderName())));
    EXPECT_TRUE(Exists(Temp())) << "the folder itself stays";
    ExpectTheOutsideUntouched();
}

// An entry is as old as the time since it was made: a compare copy stamped with its version's time
// long ago (a compare program may be showing it now) and a work file stamped so stay, at session
// start and on "Delete all temporary files".
TEST_F(ClientTempEntriesTest, AnEntryIsAsOldAsWhenItWasMadeNeverAsTheTimeStampedOnIt)
{
    const QStringList names {"^_^~_~0918_1200000123456789abcdef0312345a.txt",
        "~_~_~_getfilekvFT1200000123456789abcdefB5V9T~_.tmp"};
    for (const QString& name : names) {
        WriteFile(Temp(name));
        Stamp(Temp(name), 72);
    }
    ClientTempEntries::SweepOldEntries(Temp());
    for (const QString& name : names)
        EXPECT_TRUE(Exists(Temp(name))) << name.toStdString();
    ClientTempEntries::RemoveAllEntries(Temp());
    for (const QString& name : names)
        EXPECT_TRUE(Exists(Temp(name))) << name.toStdString();
}

// A compare copy whose place a link has taken: the link goes, what it points at stays whole.
TEST_F(ClientTempEntriesTest, RemovingAnEntryRemovesALinkAsALink)
{
    const QString copy = Temp("^_^~_~0918_1200000123456789abcdef0012345src");
    ASSERT_EQ(::symlink(Native(Outside()).constData(), Native(copy).constData()), 0);
    EXPECT_TRUE(ClientTempEntries::RemoveEntry(copy));
    EXPECT_FALSE(Exists(copy));
    ExpectTheOutsideUntouched();

    // A folder copy holding a link, a read-only file and a read-only sub-folder goes whole.
    ASSERT_TRUE(QDir().mkpath(copy + "/deep"));
    WriteFile(copy + "/deep/a.txt");
    ASSERT_EQ(::symlink(Native(Outside()).constData(), Native(copy + "/deep/out").constData()), 0);
    ASSERT_EQ(::chmod(Native(copy + "/deep").constData(), 0555), 0);
    EXPECT_TRUE(ClientTempEntries::RemoveEntry(copy + "/"));
    EXPECT_FALSE(Exists(copy));
    ExpectTheOutsideUntouched();
}

TEST_F(ClientTempEntriesTest, WorkFileNamesCarryTheMarkerAndDifferEachTime)
{
    const QString a = ClientTempEntries::MakeWorkFileName(QStringLiteral("keywords"));
    const QString b = ClientTempEntries::MakeWorkFileName(QStringLiteral("keywords"));
    EXPECT_NE(a, b);
    for (const QString& name : {a, b}) {
        EXPECT_TRUE(ClientTempEntries::IsWorkFileName(name)) << name.toStdString();
        EXPECT_TRUE(ClientTempEntries::IsClientEntryName(name)) << name.toStdString();
    }
    EXPECT_TRUE(ClientTempEntries::IsClientEntryName(QString::fromLatin1(kTempProbeFolderName)));
}

} // namespace
