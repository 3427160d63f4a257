/*
 * Checks how a selection in the main window becomes the item that Show History or Annotate works
 * on. Each case passes a selection and a pair of fake id lookups to both functions, and their
 * optional results are turned into short texts and compared. The cases cover the tree and the
 * list, the root path, ids that are not found and selections of none, one and two files.
 */
#include "commands/history_targets.h"

#include <gtest/gtest.h>

namespace {

// The first lookup serves files and the second projects, and 0 stands for an unknown id. The
// distinct 7 and 5 show which lookup was used: $/P/a.txt gives 7, $/P/b.bin gives 0 and the root
// gives 0.
CHistoryIdLookup Ids()
{
    return {[](const QString& path) -> uint64_t { return path.endsWith(QStringLiteral(".txt")) ? 7 : 0; },
        [](const QString& path) -> uint64_t { return path == QStringLiteral("$/P") ? 5 : 0; }};
}

// Flattens a target into one line such as "$/P/a.txt id7 file", so one comparison covers every
// field and a mismatch can be read. An empty optional becomes "none".
QString Describe(const std::optional<CHistoryTarget>& target)
{
    if (!target)
        return QStringLiteral("none");
    return QStringLiteral("%1 id%2 %3")
        .arg(target->path)
        .arg(target->itemId)
        .arg(target->isFile ? QStringLiteral("file") : QStringLiteral("project"));
}

struct TargetCase
{
    const char* what;
    // The leading number is 0 for the tree and 1 for the file list, followed by the project and
    // the selected file names.
    CItemSelection selection;
    const char* history;
    const char* annotate;
};

TEST(HistoryTargetsTest, SelectionGivesTheItemOfShowHistoryAndAnnotate)
{
    const TargetCase cases[] = {
        {"tree at a project", {0, "$/P", {}}, "$/P id5 project", "none"},
        {"tree at the root", {0, "$/", {}}, "$/ id0 project", "none"},
        {"one file", {1, "$/P", {"a.txt"}}, "$/P/a.txt id7 file", "$/P/a.txt id7 file"},
        {"one file at the root, no doubled slash", {1, "$/", {"a.txt"}}, "$/a.txt id7 file",
            "$/a.txt id7 file"},
        {"a file the cache does not know", {1, "$/P", {"b.bin"}}, "$/P/b.bin id0 file", "$/P/b.bin id0 file"},
        {"two files: history needs exactly one, annotate takes the first", {1, "$/P", {"a.txt", "b.txt"}},
            "none", "$/P/a.txt id7 file"},
        {"no file selected", {1, "$/P", {}}, "none", "none"},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(ShowHistoryTarget(c.selection, Ids())), QString::fromUtf8(c.history));
        EXPECT_EQ(Describe(AnnotateTarget(c.selection, Ids())), QString::fromUtf8(c.annotate));
    }
}

} // namespace
