/*
 * Checks the plain records that carry server items, cached files and cached projects.
 * CheckedOutFile builds a filled server item, from which the conversion tests make cached records
 * and compare the fields. The texts reached through accessors are run through one shared template,
 * driven by tables of getter and setter pointers, to show that copies are independent and that
 * clearing or moving leaves a usable record. The remaining tests cover folder derivation and
 * default values.
 */
#include "foundation/comparison_records.h"
#include "foundation/request_item_records.h"
#include "foundation/shared_records.h"

#include <gtest/gtest.h>

namespace {

// The numeric fields all hold different values, so a field copied from the wrong source shows up.
// Users and path are parameters because together they decide the check-out folder.
CServerItemInfo CheckedOutFile(const QString& users, const QString& checkOutPath)
{
    CServerItemInfo item;
    item.itemId = 42;
    item.name = QStringLiteral("main.cpp");
    item.value1 = 7;
    item.value2 = 8;
    item.type = 3;
    item.SetCheckOutUsers(users);
    item.flag = 1;
    item.remoteDate = 1000;
    item.checkInDate = 2000;
    item.size = 12345;
    item.digest.fill(0xAB);
    item.version = 19;
    item.SetCheckOutMachine(QStringLiteral("BUILD01"));
    item.SetCheckOutPath(checkOutPath);
    item.SetText(QStringLiteral("note"));
    return item;
}

TEST(SharedRecords, CachedFileFromServerItemCopiesFieldsAndDerivesTheCheckOutFolder)
{
    const CCachedFileInfo file(
        CheckedOutFile(QStringLiteral("ann,bob"), QStringLiteral("D:\\work\\src\\main.cpp")));
    EXPECT_EQ(file.name, QStringLiteral("main.cpp"));
    EXPECT_EQ(file.itemId, 42u);
    // Taken from value1, which is 7, and not from value2, which is 8.
    EXPECT_EQ(file.value, 7u);
    EXPECT_EQ(file.CheckOutFolder(), QStringLiteral("D:\\work\\src"));
    EXPECT_EQ(file.remoteDate, 1000u);
    EXPECT_EQ(file.checkInDate, 2000u);
    EXPECT_EQ(file.CheckOutUsers(), QStringLiteral("ann,bob"));
    EXPECT_EQ(file.flag, 1);
    EXPECT_EQ(file.serverVersion, 19u);
    EXPECT_EQ(file.size, 12345u);
    EXPECT_EQ(file.type, 3);
    // Looks at index 15, so a copy that stops short of that byte is noticed.
    EXPECT_EQ(file.digest[15], 0xAB);
    EXPECT_EQ(file.CheckOutMachine(), QStringLiteral("BUILD01"));
    EXPECT_EQ(file.Text(), QStringLiteral("note"));

    // Nobody has it checked out: no folder, whatever path the server sent.
    const CCachedFileInfo free(CheckedOutFile(QString(), QStringLiteral("D:\\work\\src\\main.cpp")));
    EXPECT_TRUE(free.CheckOutUsers().isEmpty());
    EXPECT_TRUE(free.CheckOutFolder().isEmpty());
}

// The texts a record keeps apart from the rest of it, each through its accessors.
template<typename Record> struct RareText
{
    const char* name;
    // The getter returns a reference into the record or to a shared empty text, so a result that
    // must outlive a change to the record has to be copied.
    const QString& (Record::*get)() const;
    void (Record::*set)(QString);
};
// A text added to the record is covered only once it has a row here; the name serves just to label
// failures.
const RareText<CCachedFileInfo> kCachedFileTexts[] = {
    {"check-out folder", &CCachedFileInfo::CheckOutFolder, &CCachedFileInfo::SetCheckOutFolder},
    {"check-out users", &CCachedFileInfo::CheckOutUsers, &CCachedFileInfo::SetCheckOutUsers},
    {"check-out machine", &CCachedFileInfo::CheckOutMachine, &CCachedFileInfo::SetCheckOutMachine},
    {"text", &CCachedFileInfo::Text, &CCachedFileInfo::SetText},
};
const RareText<CServerItemInfo> kListingEntryTexts[] = {
    {"check-out users", &CServerItemInfo::CheckOutUsers, &CServerItemInfo::SetCheckOutUsers},
    {"check-out machine", &CServerItemInfo::CheckOutMachine, &CServerItemInfo::SetCheckOutMachine},
    {"check-out path", &CServerItemInfo::CheckOutPath, &CServerItemInfo::SetCheckOutPath},
    {"text", &CServerItemInfo::Text, &CServerItemInfo::SetText},
};

// The table is taken by reference so that its length is deduced. Each text gets a turn as the
// field under test, with the next row as its neighbour; for the last of four rows, (3 + 1) % 4
// leads back to the first. A table needs at least two rows, or a field would be its own neighbour.
template<typename Record, size_t count>
void ExpectRareTextsCopiedDeepAndClearedOneByOne(const RareText<Record> (&texts)[count])
{
    for (size_t i = 0; i < count; ++i) {
        const RareText<Record>& field = texts[i];
        const RareText<Record>& neighbour = texts[(i + 1) % count];
        SCOPED_TRACE(field.name);
        // The deduced return type is a QString by value, so the result stays valid when the record
        // changes afterwards.
        const auto text
            = [](const Record& record, const RareText<Record>& which) { return (record.*which.get)(); };
        const auto set = [](Record& record, const RareText<Record>& which, const QString& value) {
            (record.*which.set)(value);
        };

        Record record;
        set(record, field, QStringLiteral("one"));
        // Setting one text must not show through another accessor: only the row being tested reads
        // "one", and the others are empty.
        for (const RareText<Record>& other : texts)
            EXPECT_EQ(text(record, other), &other == &field ? QStringLiteral("one") : QString())
                << other.name;

        // Copies are deep, whether constructed or assigned, over a record with or without texts.
        Record copy(record);
        set(copy, field, QStringLiteral("two"));
        EXPECT_EQ(text(record, field), QStringLiteral("one"));
        Record assigned;
        assigned = copy;
        set(copy, field, QString());
        // The source was cleared after the assignment, yet the target still holds "two".
        EXPECT_EQ(text(assigned, field), QStringLiteral("two"));
        assigned = record;
        set(record, field, QStringLiteral("three"));
        EXPECT_EQ(text(assigned, field), QStringLiteral("one"));
        // Its only text was cleared above, so it stands for a record with none. Assigning it must
        // also drop the "one" that the target still holds.
        const Record& withoutTexts = copy;
        assigned = withoutTexts;
        EXPECT_TRUE(text(assigned, field).isEmpty());

        // Clearing one text keeps the others; cleared all, the record reads as a new one and takes
        // texts again.
        set(record, neighbour, QStringLiteral("kept"));
        set(record, field, QString());
        EXPECT_TRUE(text(record, field).isEmpty());
        EXPECT_EQ(text(record, neighbour), QStringLiteral("kept"));
        set(record, neighbour, QString());
        for (const RareText<Record>& other : texts)
            EXPECT_TRUE(text(record, other).isEmpty()) << other.name;
        set(record, field, QStringLiteral("again"));
        EXPECT_EQ(text(record, field), QStringLiteral("again"));

        // A moved record's texts go with it; the record moved from reads as a new one.
        Record moved(std::move(record));
        EXPECT_EQ(text(moved, field), QStringLiteral("again"));
        EXPECT_TRUE(text(record, field).isEmpty()); // NOLINT(bugprone-use-after-move): moved-from is empty
        // Assigning to the moved-from record must work, since callers may reuse it.
        record = moved;
        EXPECT_EQ(text(record, field), QStringLiteral("again"));
    }
}

TEST(SharedRecords, CachedFileTextsAreCopiedDeepAndClearedOneByOne)
{
    ExpectRareTextsCopiedDeepAndClearedOneByOne(kCachedFileTexts);
}

TEST(SharedRecords, ListingEntryTextsAreCopiedDeepAndClearedOneByOne)
{
    ExpectRareTextsCopiedDeepAndClearedOneByOne(kListingEntryTexts);
}

TEST(SharedRecords, CheckOutFolderOfPaths)
{
    // The separator is kept only when the folder is a root: "C:\file.txt" gives "C:\" and
    // "/main.cpp" gives "/", while deeper folders lose it. A bare file name has no folder and
    // gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\file.txt", "C:\\"},
        {"C:\\a\\file.txt", "C:\\a"},
        {"file.txt", ""},
        {"", ""},
        {"/home/ann/src/main.cpp", "/home/ann/src"},
        {"/ab/main.cpp", "/ab"},
        {"/main.cpp", "/"},
    };
    for (auto [path, folder] : cases) {
        EXPECT_EQ(CheckOutFolderOfPath(QString::fromUtf8(path)), QString::fromUtf8(folder)) << path;
    }
}

TEST(SharedRecords, CachedProjectTakesOnlyItsIdentityFromAServerItem)
{
    CCachedProjectInfo project;
    // These fields are set beforehand to show that assigning from a server item leaves them as
    // they were; name, id, value1 and version are what it replaces.
    project.webProjectFlag = 1;
    project.webProjects.push_back({QStringLiteral("$/web"), 0, QStringLiteral("ftp.example"), 1});
    project.cloaked = 1;
    project.itemsRead = 1;

    CServerItemInfo item = CheckedOutFile(QString(), QString());
    item.name = QStringLiteral("web");
    project.AssignFromServerItem(item);
    EXPECT_EQ(project.name, QStringLiteral("web"));
    EXPECT_EQ(project.itemId, 42u);
    EXPECT_EQ(project.value1, 7u);
    EXPECT_EQ(project.version, 19u);
    EXPECT_EQ(project.webProjectFlag, 1);
    ASSERT_EQ(project.webProjects.size(), 1u);
    EXPECT_EQ(project.cloaked, 1);
    EXPECT_EQ(project.itemsRead, 1);

    // Copies are deep: changing the copy's records leaves the source alone.
    CCachedProjectInfo copy = project;
    copy.webProjects[0].deployText = QStringLiteral("other");
    copy.webProjects.push_back({});
    ASSERT_EQ(project.webProjects.size(), 1u);
    EXPECT_EQ(project.webProjects[0].deployText, QStringLiteral("ftp.example"));
    // An assignment that cleared its target before copying would lose both entries here.
    copy = copy; // self-assignment changes nothing
    EXPECT_EQ(copy.webProjects.size(), 2u);
}

TEST(SharedRecords, NewRecordsAreEmptyWithTheirDocumentedDefaults)
{
    // Most defaults here are zero or empty, but a file record starts with kind 1 and a diff row
    // with the status "different", so code that makes such records mustn't count on zeros.
    const CServerItemInfo item;
    EXPECT_EQ(item.itemId, 0u);
    EXPECT_EQ(item.firstFileIndex, 0);
    EXPECT_EQ(item.digest, DigestBytes {});
    const CFileRecord record;
    EXPECT_EQ(record.kind, 1);
    EXPECT_EQ(record.digest, DigestBytes {});
    const CDiffRow row;
    EXPECT_EQ(row.status, DiffStatusDifferent);
    EXPECT_TRUE(row.text.isEmpty());
    EXPECT_EQ(row.record.kind, 1);
    const CPendingCheckin pending;
    EXPECT_EQ(pending.number2, 0);

    // With a single element, index 1 is just past the end, and at must throw rather than read
    // beyond the array.
    CServerItemInfoArray items(1);
    EXPECT_THROW(items.at(1), std::out_of_range);
}

} // namespace
