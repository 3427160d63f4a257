/*
 * Checks the file list from the raw facts about a file to the exported text: how sizes, users and
 * versions are shown, how rows sort, how columns are ordered, and how a local copy's status is
 * worked out. Most tests build rows by hand and put them in a CFileListModel, or call the
 * FileListRows functions directly. The status tests write real files and set their times, since
 * the result depends on what the file system reports. One of them goes on to BuildFileListRows, to
 * show that the digest reaches the status through the directory cache.
 */
#include "foundation/file_attributes.h"
#include "foundation/md5_digest.h"
#include "mainwindow/file_list_fill.h"
#include "mainwindow/file_list_model.h"
#include "mainwindow/file_list_rows.h"
#include "mainwindow/list_export.h"
#include "workspace/directory_cache.h"
#include "workspace/scc_cache_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Looks the column up by its title. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value; an unknown title fails the test but still yields a default spec.
CFileListColumnSpec Column(const char* title)
{
    CFileListColumnSpec spec;
    EXPECT_TRUE(FileListRows::FindColumnByTitle(QString::fromLatin1(title), spec));
    return spec;
}

CFileListRow Row(const char* name, const char* user = "", uint64_t size = 0, uint64_t version = 0)
{
    CFileListRow row;
    row.name = QString::fromLatin1(name);
    row.userText = QString::fromLatin1(user);
    row.size = size;
    row.serverVersion = version;
    return row;
}

// Reads the names in the model's present row order, which is how the tests see the effect of a
// sort.
QStringList Names(const CFileListModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.Row(row).name;
    return names;
}

// The order of the titles matters: SortRows and model.index() take positions in this list.
std::vector<CFileListColumnSpec> Columns(std::initializer_list<const char*> titles)
{
    std::vector<CFileListColumnSpec> columns;
    for (const char* title : titles)
        columns.push_back(Column(title));
    return columns;
}
} // namespace

TEST(FileListRowsTest, SizesFormatWithExclusiveUnitThresholds)
{
    // A unit starts just above its threshold, so 1024 stays in bytes and 2^30 is still 1024 MB,
    // while one byte more gives 1 GB. Decimals are cut, not rounded: 1075 / 1024 is 1.0498 and
    // shows as 1.04. The last case, 2^63, would be negative as a signed number; divided by 2^30 it
    // is 2^33.
    const struct
    {
        uint64_t size;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {100, "100 B"},
        {1024, "1024 B"},
        {1075, "1.04 KB"},
        {1536, "1.5 KB"},
        {2048, "2 KB"},
        {1073741824ULL, "1024 MB"},
        {1073741825ULL, "1 GB"},
        {5ULL << 30, "5 GB"},
        {0x8000000000000000ULL, "8589934592 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileListRows::FormatSize(c.size), QString::fromLatin1(c.text)) << c.size;
}

TEST(FileListRowsTest, GeneralOrderComparesSizesAsUnsigned64Bit)
{
    CFileListModel model;
    // The sizes are picked to expose narrowing: 4 << 30 is 2^32, whose low 32 bits are 0, 2 << 30
    // is negative as a signed 32-bit number, and ~0 is -1 as a signed 64-bit one.
    model.Reset(Columns({"Name", "Remote Size", "Server Version"}),
        {Row("four", "", 4ULL << 30), Row("two", "", 2ULL << 30), Row("small", "", 10),
            Row("huge", "", ~0ULL)});
    model.SortRows(1, true, 0);
    EXPECT_EQ(Names(model), QStringList({"small", "two", "four", "huge"}));
    model.SortRows(1, false, 0);
    EXPECT_EQ(Names(model), QStringList({"huge", "four", "two", "small"}));
}

TEST(FileListRowsTest, EachFileStateHasItsOwnImageInTheNameColumnOnly)
{
    std::vector<CFileListRow> rows;
    // Images 0 to 8 are the known kinds; 12 stands for an unknown one and ends up at index 9 of
    // the pictures.
    for (int image : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12}) {
        CFileListRow row = Row(QString::number(image).toLatin1().constData(), "", 0);
        row.imageIndex = image;
        rows.push_back(row);
    }
    CFileListModel model;
    model.Reset(Columns({"Name", "User"}), rows);
    std::vector<QImage> pictures;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QIcon icon = model.data(model.index(r, 0), Qt::DecorationRole).value<QIcon>();
        pictures.push_back(icon.pixmap(16, 16).toImage());
        ASSERT_FALSE(pictures.back().isNull()) << r;
        EXPECT_FALSE(model.data(model.index(r, 1), Qt::DecorationRole).isValid());
    }
    // Compares each pair among the first nine pictures and leaves out the tenth, which is meant to
    // equal the first.
    for (size_t a = 0; a < 9; ++a) {
        for (size_t b = a + 1; b < 9; ++b)
            EXPECT_NE(pictures[a], pictures[b]) << "images " << a << " and " << b;
    }
    EXPECT_EQ(pictures[9], pictures[0]) << "an unknown kind shows the plain file";
}

TEST(FileListRowsTest, EqualKeysKeepTheirOrderAndAnUnknownColumnSortsByName)
{
    CFileListModel model;
    model.Reset(
        Columns({"Name", "Server Version"}), {Row("c", "", 0, 3), Row("a", "", 0, 3), Row("b", "", 0, 1)});
    // c and a share version 3 and stay in the order they were given, so the sort must be stable
    // for this column.
    model.SortRows(1, true, 0);
    EXPECT_EQ(Names(model), QStringList({"b", "c", "a"}));
    // The model has two columns, so 9 is out of range; the sort falls back to the name and reports
    // column 0.
    model.SortRows(9, true, 0);
    EXPECT_EQ(model.SortColumn(), 0);
    EXPECT_EQ(Names(model), QStringList({"a", "b", "c"}));
}

TEST(FileListRowsTest, TextSortPutsEmptiesLastAndRunsZToAWhenAscending)
{
    CFileListModel model;
    model.Reset(Columns({"Name", "User"}),
        {Row("n2"), Row("x1", "ann"), Row("n1"), Row("x2", "zoe"), Row("x3", "ann")});
    // Ascending puts zoe before ann, and rows without a user come last in both directions. Among
    // equal users the order turns with the direction: x1, x3 becomes x3, x1, and n1, n2 becomes
    // n2, n1.
    model.SortRows(1, true, 0);
    EXPECT_EQ(Names(model), QStringList({"x2", "x1", "x3", "n1", "n2"}));
    model.SortRows(1, false, 0);
    EXPECT_EQ(Names(model), QStringList({"x3", "x1", "x2", "n2", "n1"}));
}

TEST(FileListRowsTest, NormalizedTableNumbersVisibleColumnsFirst)
{
    std::vector<CFileListColumn> table
        = {{"Status", 1, 5}, {"Name", 1, 0}, {"User", 0, 1}, {"Bogus", 1, 2}, {"Remote Size", 1, 3}};
    // Sorts the table in place and renumbers it without gaps. The visible entries with orders 0,
    // 2, 3 and 5 become 0 to 3, and the hidden User goes behind them as 4 although its order was
    // 1.
    FileListRows::NormalizeColumnTable(table);
    QStringList order;
    for (const CFileListColumn& entry : table)
        order << QStringLiteral("%1:%2").arg(entry.title).arg(entry.order);
    EXPECT_EQ(order, QStringList({"Name:0", "Bogus:1", "Remote Size:2", "Status:3", "User:4"}));
    const auto columns = FileListRows::ColumnsFromTable(table);
    // Four entries are visible, but Bogus is no known column and is dropped, which moves Remote
    // Size to index 1.
    ASSERT_EQ(columns.size(), 3U);
    EXPECT_EQ(columns[1].content, EColumnContent::RemoteSize);
    EXPECT_STREQ(columns[2].widthSetting, "Column Status Width");
}

// The text shows one user, with \"...\" when there are more. The logged-in user is preferred and
// shown in the login's spelling; otherwise the last one listed is shown, as in \"bob,carl\".
TEST(FileListRowsTest, CheckOutUserTextNamesTheLoggedInUserFirst)
{
    const struct
    {
        const char* users;
        const char* shown;
        const char* kept;
    } cases[] = {
        {"", "", ""},
        {"bob", "bob", "bob"},
        {"ME", "me", "ME"},
        {"bob,Me", "me...", "Me"},
        {"bob,carl", "carl...", "carl"},
    };
    for (const auto& c : cases) {
        // The function also writes to this argument, leaving the chosen user as spelled in the
        // list, so each case needs its own copy.
        QString users = QString::fromLatin1(c.users);
        EXPECT_EQ(FileListRows::BuildCheckOutUserText(users, "me"), QString::fromLatin1(c.shown)) << c.users;
        EXPECT_EQ(users, QString::fromLatin1(c.kept));
    }
}

TEST(FileListRowsTest, LocalStatusFollowsVersionsAndTheRecordedTime)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // File times count units of 100 nanoseconds, so a second is 10,000,000 of them; the offsets
    // below are 2 seconds and 1 millisecond.
    const uint64_t recorded = kUnixEpochAsFileTime + 1'700'000'000ULL * 10'000'000ULL;
    auto writeFile = [&](const char* name, uint64_t fileTime) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // The times are set after the file is closed, so that no later write can move them. The
        // second element is the modification time.
        const timespec times[2] = {TimespecFromFileTime(fileTime), TimespecFromFileTime(fileTime)};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file.fileName()).constData(), times, 0), 0);
    };
    writeFile("same.txt", recorded);
    writeFile("touched.txt", recorded + 20'000'000ULL);
    writeFile("subsecond.txt", recorded + 10'000ULL); // written again a millisecond later
    writeFile("100%.txt", recorded);
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));

    // The cases show which finding wins. No folder, no file, or a directory of that name gives
    // Missing; a local version of 0 gives Unknown. A changed time gives Modified even when the
    // server is ahead, as with touched.txt at 5 against 7, and Old needs an unchanged time. A
    // local version above the server's counts as Modified.
    const struct
    {
        const char* name;
        uint64_t local;
        uint64_t server;
        bool withFolder;
        ELocalStatus status;
    } cases[] = {
        {"same.txt", 5, 5, false, ELocalStatus::Missing},
        {"absent.txt", 5, 5, true, ELocalStatus::Missing},
        {"folder", 5, 5, true, ELocalStatus::Missing},
        {"same.txt", 0, 5, true, ELocalStatus::Unknown},
        {"same.txt", 5, 5, true, ELocalStatus::Normal},
        {"subsecond.txt", 5, 5, true, ELocalStatus::Modified},
        {"100%.txt", 5, 7, true, ELocalStatus::Old},
        {"touched.txt", 5, 7, true, ELocalStatus::Modified},
        {"touched.txt", 7, 7, true, ELocalStatus::Modified},
        {"same.txt", 9, 7, true, ELocalStatus::Modified},
    };
    for (const auto& c : cases) {
        // The recorded time is the same in each case, so differences in time come from the file on
        // disk. No digest is passed, which leaves the content out of it.
        SccCacheEntry entry;
        entry.localVersion = c.local;
        entry.localFileTime = recorded;
        EXPECT_EQ(FileListRows::ComputeFileStatus(
                      c.withFolder ? folder.path() : QString(), QString::fromLatin1(c.name), entry, c.server),
            c.status)
            << c.name << " " << c.local << "/" << c.server;
    }
}

// A write in the same clock tick as the one the client recorded leaves the file's time as recorded; it
// is the file's last change then (a copy the client stamped or made read-only after writing it has a
// later change time). There the content decides, against the digest of the server's version when the
// copy is recorded at that version; elsewhere, and without a digest, the time does.
TEST(FileListRowsTest, WhereTheTimeCannotTellTheContentDecides)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray server = "line one\n";
    const QByteArray edited = "line one\nline two\n";
    // This is the digest of the unedited text, standing for the server's version 5 throughout the
    // test.
    DigestBytes serverDigest {};
    CMD5Digest md5;
    md5.Update(server.constData(), static_cast<size_t>(server.size()));
    md5.Final(serverDigest);
    const uint64_t stampedTime = kUnixEpochAsFileTime + 1'700'000'000ULL * 10'000'000ULL;
    std::map<QString, SccCacheEntry> entries;
    const struct
    {
        const char* name;
        QByteArray content;
        bool stamped; // given an older time after the write, as the client stamps a copy
        uint64_t local;
        bool digestKnown;
        // edited-old.txt is Old because its copy is recorded at version 4 and the digest belongs
        // to version 5, so the contents are not compared. edited-stamped.txt is Normal in spite of
        // its other content, since there the time is taken as reliable.
        ELocalStatus status;
    } cases[] = {
        {"same.txt", server, false, 5, true, ELocalStatus::Normal},
        {"edited.txt", edited, false, 5, true, ELocalStatus::Modified},
        {"edited-old.txt", edited, false, 4, true, ELocalStatus::Old},
        {"edited-no-digest.txt", edited, false, 5, false, ELocalStatus::Normal},
        {"edited-stamped.txt", edited, true, 5, true, ELocalStatus::Normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.content), c.content.size());
        file.close();
        if (c.stamped) {
            const timespec times[2] = {TimespecFromFileTime(stampedTime), TimespecFromFileTime(stampedTime)};
            // Setting an older modification time makes the system put the change time at the
            // present, so the two differ afterwards.
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        // The word struct is needed because stat is also the name of a function.
        struct stat status
        { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        ASSERT_EQ(FileListRows::TimeCannotTellChange(status), !c.stamped);
        SccCacheEntry entry;
        entry.localVersion = c.local;
        // The entry records the file's own time, so by time alone each file looks unchanged and a
        // Modified result must come from the content.
        entry.localFileTime = FileTimeFromTimespec(status.st_mtim);
        EXPECT_EQ(FileListRows::ComputeFileStatus(folder.path(), QString::fromLatin1(c.name), entry, 5,
                      c.digestKnown ? &serverDigest : nullptr),
            c.status);
        entries[QString::fromLatin1(c.name)] = entry;
    }

    // The list's fill compares with the digest the directory cache holds for the server's version.
    CDirectoryCache cache(QStringLiteral("$/"));
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("p"));
    CSccCacheFile sccCache;
    uint64_t itemId = 0;
    for (const QString name : {QStringLiteral("same.txt"), QStringLiteral("edited.txt")}) {
        cache.AddFile(QStringLiteral("$/p"), name);
        CCachedFileInfo record = cache.GetFile(QStringLiteral("$/p"), name);
        // The item id ties the two caches together: the directory cache holds it in the record,
        // and the other cache stores the local entry under it.
        record.itemId = ++itemId;
        record.serverVersion = 5;
        record.digest = serverDigest;
        cache.SetFileRecord(QStringLiteral("$/p"), name, record);
        sccCache.SetEntry(itemId, entries[name]);
    }
    const std::vector<CFileListRow> rows = BuildFileListRows(cache, sccCache,
        {QStringLiteral("$/p"), folder.path(), QStringLiteral("me"), QStringLiteral("HOST")});
    // A map makes the comparison independent of row order, and comparing it whole also catches a
    // row under an unexpected name.
    std::map<QString, ELocalStatus> shown;
    for (const CFileListRow& row : rows)
        shown[row.name] = row.status;
    EXPECT_EQ(shown,
        (std::map<QString, ELocalStatus> {
            {QStringLiteral("edited.txt"), ELocalStatus::Modified},
            {QStringLiteral("same.txt"), ELocalStatus::Normal},
        }));
}

TEST(FileListRowsTest, LocalVersionIsBlankForMissingAndUnknownFiles)
{
    CFileListRow row = Row("a.txt");
    row.localVersion = 4;
    for (const auto& [status, text] :
        std::vector<std::pair<ELocalStatus, QString>> {{ELocalStatus::Normal, "4"}, {ELocalStatus::Old, "4"},
            {ELocalStatus::Modified, "4"}, {ELocalStatus::Missing, ""}, {ELocalStatus::Unknown, ""}}) {
        row.status = status;
        EXPECT_EQ(FileListRows::CellText(row, EColumnContent::LocalVersion), text);
    }
    EXPECT_EQ(FileListRows::ExtensionOf("archive.tar.gz"), "gz");
    // A name without a dot is returned whole, not as an empty extension.
    EXPECT_EQ(FileListRows::ExtensionOf("Makefile"), "Makefile");
}

TEST(FileListRowsTest, ExportsMatchTheFixturesByteForByte)
{
    CFileListModel model;
    // The two names hold quotes and a comma, the characters that matter for quoting in CSV.
    CFileListRow quoted = Row("say \"hi\".txt", "", 1536, 3);
    quoted.status = ELocalStatus::Old;
    CFileListRow plain = Row("a,b.txt", "", 0, 12);
    plain.status = ELocalStatus::Normal;
    model.Reset(Columns({"Name", "Status", "Remote Size", "Server Version"}), {quoted, plain});
    const QString dataDir = QStringLiteral(KEYSTEAD_TEST_DATA_DIR "/mainwindow/");
    for (const auto& [csv, fixture] :
        {std::pair {true, "file_list.csv"}, std::pair {false, "file_list.txt"}}) {
        QFile expected(dataDir + QString::fromLatin1(fixture));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << fixture;
        QTemporaryDir out;
        const QString path = out.filePath("export");
        QString message;
        ASSERT_EQ(ListExport::WriteListToFile(model, path, csv, message), 1);
        EXPECT_EQ(message, "Completed");
        QFile written(path);
        // Both files are opened without text mode, so line endings are compared as they are
        // stored.
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), expected.readAll()) << fixture;
    }
    CFileListModel empty;
    empty.Reset(Columns({"Name", "Status"}), {});
    // An empty list still gives a CSV header, with a comma after the last title too, whereas the
    // plain text form gives nothing at all.
    EXPECT_EQ(ListExport::BuildListText(empty, true), QByteArray("Name,Status,\r\n"));
    EXPECT_EQ(ListExport::BuildListText(empty, false), QByteArray());
}

TEST(FileListRowsTest, ExportToAnUnwritablePlaceFailsWithTheFileError)
{
    CFileListModel model;
    QString message;
    // The folder does not exist, so the file cannot be created; the caller gets 0 and a message
    // describing the error.
    EXPECT_EQ(ListExport::WriteListToFile(model, "/nonexistent-folder/x.csv", true, message), 0);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_NE(message, "Completed");
}

TEST(FileListRowsTest, DraggingAShownColumnSwapsTwoOrderNumbers)
{
    const std::vector<CFileListColumn> stored
        = {{"Name", 1, 0}, {"User", 0, 4}, {"Status", 1, 1}, {"Remote Size", 1, 2}, {"Extension", 1, 3}};
    auto orderOf = [](const std::vector<CFileListColumn>& table) {
        QStringList shown;
        // Normalizing reorders the table it is given, so this works on a copy.
        std::vector<CFileListColumn> normalized = table;
        FileListRows::NormalizeColumnTable(normalized);
        for (const CFileListColumn& entry : normalized) {
            if (entry.visible)
                shown << entry.title;
        }
        return shown;
    };
    // The positions count shown columns, so 1 is Status and 3 is Extension, with the hidden User
    // skipped. Their order numbers 1 and 3 change places while the entries stay where they are in
    // the table.
    const auto swapped = FileListRows::SwapShownColumns(stored, 1, 3);
    EXPECT_EQ(orderOf(swapped), QStringList({"Name", "Extension", "Remote Size", "Status"}));
    EXPECT_EQ(swapped[1].title, "User");
    EXPECT_EQ(swapped[1].order, 4);
    // Position 0, the name column, can be neither moved nor replaced, and position 4 lies past the
    // four shown columns; in these cases the table comes back unchanged.
    EXPECT_EQ(FileListRows::SwapShownColumns(stored, 0, 2), stored);
    EXPECT_EQ(FileListRows::SwapShownColumns(stored, 2, 0), stored);
    EXPECT_EQ(FileListRows::SwapShownColumns(stored, 2, 4), stored);
}
