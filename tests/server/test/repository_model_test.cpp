/*
 * Takes one Repository through a chain of changes without a server, looking up paths after each.
 * The steps build on one another: a file is renamed, moved, hidden with its deleted project and
 * recovered, and then its first path is used again. Looking up the old path as well as the new one
 * exposes both stale and missing index entries.
 */
#include "tests/server/repository_model.h"

#include <gtest/gtest.h>

using namespace testserver;

namespace {

// Gives 0 when nothing is found, so a comparison with 0u means that no live item has the path.
uint64_t IdAt(const Repository& repo, const char* path)
{
    const RepoItem* item = repo.FindPath(QString::fromLatin1(path));
    return item ? item->id : 0;
}

} // namespace

// Paths are found through an index that handlers change behind its back (names and deletion are
// set on the items themselves): every lookup still sees the repository as it stands.
TEST(RepositoryModel, PathLookupsFollowRenamesMovesDeletesAndPurges)
{
    Repository repo;
    const uint64_t a = repo.AddProject(QStringLiteral("$/A"));
    const uint64_t b = repo.AddProject(QStringLiteral("$/B"));
    const uint64_t file = repo.AddFile(QStringLiteral("$/A/f.txt"), "x");
    EXPECT_EQ(IdAt(repo, "$/a/F.TXT"), file) << "paths compare without regard to case";
    EXPECT_EQ(IdAt(repo, "$//A/f.txt/"), file);
    EXPECT_EQ(IdAt(repo, "$/"), Repository::RootId);

    repo.Find(file)->name = QStringLiteral("g.txt");
    EXPECT_EQ(IdAt(repo, "$/A/f.txt"), 0u);
    EXPECT_EQ(IdAt(repo, "$/A/g.txt"), file);

    repo.Move(file, b);
    EXPECT_EQ(IdAt(repo, "$/A/g.txt"), 0u);
    EXPECT_EQ(IdAt(repo, "$/B/g.txt"), file);
    EXPECT_TRUE(repo.ChildrenAt(a, repo.CurrentChange()).empty());
    ASSERT_EQ(repo.ChildrenAt(b, repo.CurrentChange()).size(), 1u);

    // Only the project's name changes, yet the path of the file below it must follow.
    repo.Find(b)->name = QStringLiteral("C");
    EXPECT_EQ(IdAt(repo, "$/B/g.txt"), 0u);
    EXPECT_EQ(IdAt(repo, "$/C/g.txt"), file);

    repo.Delete(b, QStringLiteral("admin"));
    EXPECT_EQ(IdAt(repo, "$/C/g.txt"), 0u) << "below a deleted project";
    EXPECT_EQ(IdAt(repo, "$/C"), 0u);
    ASSERT_NE(repo.FindDeletedPath(QStringLiteral("$/C")), nullptr);
    repo.Find(b)->deletedChange = 0; // recovered
    EXPECT_EQ(IdAt(repo, "$/C/g.txt"), file);

    const uint64_t again = repo.AddFile(QStringLiteral("$/A/f.txt"), "y");
    repo.Delete(again, QStringLiteral("admin"));
    repo.Purge(again);
    EXPECT_EQ(repo.Find(again), nullptr);
    EXPECT_EQ(IdAt(repo, "$/A/f.txt"), 0u);
    EXPECT_EQ(repo.FindDeletedPath(QStringLiteral("$/A/f.txt")), nullptr);
    // The purged item must not block its path or answer for it: the lookup has to give the new id.
    const uint64_t third = repo.AddFile(QStringLiteral("$/A/f.txt"), "z");
    EXPECT_EQ(IdAt(repo, "$/A/f.txt"), third);
}
