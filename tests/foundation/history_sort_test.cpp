/*
 * Checks how history entries are shown, compared and sorted. Each sort test gives its entries
 * distinct version numbers, sorts them in place and reads the versions back, so the expected order
 * is a short list of numbers. The comparison is also called directly for the inputs it cannot
 * rank.
 */
#include "foundation/global_functions.h"
#include "foundation/shared_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CHistoryEntry Entry(const char* name, const char* user, uint64_t date, uint64_t version, const char* action)
{
    CHistoryEntry entry;
    entry.itemName = name;
    entry.user = user;
    entry.actionDate = date;
    entry.version = version;
    entry.actionText = action;
    return entry;
}

std::vector<uint64_t> VersionsOf(const std::vector<CHistoryEntry>& entries)
{
    std::vector<uint64_t> versions;
    for (const CHistoryEntry& entry : entries)
        versions.push_back(entry.version);
    return versions;
}

TEST(HistorySortTest, DisplayPathKeepsTheBaseProjectsOwnName)
{
    struct Case
    {
        const char* path;
        bool namesOnly;
        const char* base;
        const char* shown;
    };
    // The cut falls before the last name of the base, so below $/A/B the path $/A/B/C/f.txt shows
    // as B/C/f.txt. The base is matched without regard to case, but the path keeps its own
    // spelling. A path outside the base, or a base of $/, leaves the path whole. With namesOnly
    // set, just the last name remains.
    const Case cases[] = {
        {"$/A/B/C/f.txt", false, "$/A/B", "B/C/f.txt"},
        {"$/a/b/C/f.txt", false, "$/A/B", "b/C/f.txt"},
        {"$/A/B", false, "$/A/B", "B"},
        {"$/A/B/x", false, "$/A", "A/B/x"},
        {"$/A", false, "$/A/B", "$/A"},
        {"$/Other/x", false, "$/A/B", "$/Other/x"},
        {"$/A/B/C/f.txt", false, "$/", "$/A/B/C/f.txt"},
        {"$/A/B/C/f.txt", true, "$/A/B", "f.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGlobalFunctions::GetHistoryDisplayPath(c.path, c.namesOnly, c.base), c.shown) << c.path;
}

TEST(HistorySortTest, LaterKeysDecideOnlyAmongEqualEntriesAndDescendingIsPerKey)
{
    std::vector<CHistoryEntry> entries = {
        Entry("$/P/a", "bob", 30, 1, "Checked in"),
        Entry("$/P/b", "Alice", 10, 2, "Added"),
        Entry("$/P/c", "BOB", 20, 3, "Labeled"),
        Entry("$/P/d", "alice", 40, 4, "Checked in"),
        Entry("$/P/e", "carol", 5, 5, "added"),
    };
    // The number after the kind is the direction: 1 ascending, 0 descending. Users compare without
    // regard to case, so Alice and alice tie and their dates 40 and 10 decide, giving 4, 2. The
    // two bobs follow with 30 before 20, giving 1, 3, and carol is last.
    const CHistorySortKey userThenDateDown[] = {{CHistorySortKey::User, 1}, {CHistorySortKey::ActionDate, 0}};
    CGlobalFunctions::SortHistoryEntries(entries, userThenDateDown, false, "$/P");
    EXPECT_EQ(VersionsOf(entries), (std::vector<uint64_t> {4, 2, 1, 3, 5}));

    // Descending applies to the action alone: Labeled, Checked in, Added. Ties are then ordered by
    // ascending version, which puts 1 before 4 and 2 before 5.
    const CHistorySortKey actionDownThenVersion[]
        = {{CHistorySortKey::ActionText, 0}, {CHistorySortKey::Version, 1}};
    CGlobalFunctions::SortHistoryEntries(entries, actionDownThenVersion, false, "$/P");
    EXPECT_EQ(VersionsOf(entries), (std::vector<uint64_t> {3, 1, 4, 2, 5}));
}

TEST(HistorySortTest, NamesOnlyComparesTheLastNames)
{
    std::vector<CHistoryEntry> entries = {
        Entry("$/A/z.txt", "u", 0, 1, ""),
        Entry("$/B/C/a.txt", "u", 0, 2, ""),
        Entry("$/B/m.txt", "u", 0, 3, ""),
    };
    const CHistorySortKey byName[] = {{CHistorySortKey::Name, 1}};
    CGlobalFunctions::SortHistoryEntries(entries, byName, true, "$/");
    EXPECT_EQ(VersionsOf(entries), (std::vector<uint64_t> {2, 3, 1}));
    CGlobalFunctions::SortHistoryEntries(entries, byName, false, "$/");
    EXPECT_EQ(VersionsOf(entries), (std::vector<uint64_t> {1, 2, 3}));
}

TEST(HistorySortTest, UnknownKindsAndMissingEntriesCompareEqual)
{
    const CHistoryEntry a = Entry("$/a", "x", 1, 1, "");
    const CHistoryEntry b = Entry("$/b", "y", 2, 2, "");
    // No sort key has kind 9, so it ranks nothing and the entries tie.
    const CHistorySortKey unknown[] = {{9, 1}};
    const CHistorySortKey byVersion[] = {{CHistorySortKey::Version, 1}};
    EXPECT_EQ(CGlobalFunctions::CompareHistoryEntries(&a, &b, {unknown, false, "$/"}), 0);
    // A missing entry ties with any other instead of being read.
    EXPECT_EQ(CGlobalFunctions::CompareHistoryEntries(&a, nullptr, {byVersion, false, "$/"}), 0);
    EXPECT_EQ(CGlobalFunctions::CompareHistoryEntries(&a, &b, {{}, false, "$/"}), 0);
    EXPECT_LT(CGlobalFunctions::CompareHistoryEntries(&a, &b, {byVersion, false, "$/"}), 0);
}

} // namespace
