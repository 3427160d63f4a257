/*
 * Tests SessionEventPaths::WithoutRepeats by comparing it with KeptByFoldedCopies, a plain
 * reference built on a set of case-folded strings. The first test covers short lists with tricky
 * letters, the second a long list that must come back without being copied.
 */
#include "operations/session_event_queue.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// What the delivery names must be what a set of case-folded copies keeps: the first of each path,
// in order, whatever the case of the repeats and whatever the script.
QStringList KeptByFoldedCopies(const QStringList& paths)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& path : paths) {
        // The set's insert does not tell whether the value was new, so growth in its size does.
        const qsizetype before = seen.size();
        seen.insert(path.toCaseFolded());
        if (seen.size() != before)
            unique.append(path);
    }
    return unique;
}

TEST(SessionEventPathsTest, RepeatsWithoutRegardToCaseAreNamedOnceTheFirstKept)
{
    // Folding must reach beyond ASCII and into surrogate pairs, yet a Latin a stays distinct from
    // a Greek alpha, and a trailing slash makes another path.
    const QStringList cases[] = {
        {},
        {QStringLiteral("$/a.txt")},
        {QStringLiteral("$/a.txt"), QStringLiteral("$/b.txt"), QStringLiteral("$/A.TXT"),
            QStringLiteral("$/a.txt")},
        {QStringLiteral("$/Docs/Ä.txt"), QStringLiteral("$/docs/ä.txt"), QStringLiteral("$/docs/a.txt")},
        {QStringLiteral("$/ΣΟΦΙΑ"), QStringLiteral("$/σοφια"), QStringLiteral("$/σοφιa"),
            QStringLiteral("$/ς")},
        {QStringLiteral("$/\U00010400.txt"), QStringLiteral("$/\U00010428.txt"),
            QStringLiteral("$/\U00010428")},
        {QStringLiteral("$/a"), QStringLiteral("$/a/"), QStringLiteral("$/A/"), QString(), QString()},
    };
    for (const QStringList& paths : cases)
        EXPECT_EQ(SessionEventPaths::WithoutRepeats(paths), KeptByFoldedCopies(paths))
            << paths.join(u'|').toStdString();
}

TEST(SessionEventPathsTest, AListOfManyPathsWithoutRepeatsIsPassedOnAsItIs)
{
    QStringList paths;
    for (int i = 0; i < 20000; ++i)
        paths << QStringLiteral("$/proj/d%1/f%2.txt").arg(i % 7).arg(i);
    const QStringList kept = SessionEventPaths::WithoutRepeats(paths);
    EXPECT_EQ(kept, paths);
    // Equal content would also pass for a copy; sharing shows the list's own storage was returned.
    EXPECT_TRUE(kept.isSharedWith(paths));
    // Repeats the entry for i = 3 in capitals, as 3 % 7 = 3 gives d3/f3.txt.
    paths << QStringLiteral("$/PROJ/D3/F3.TXT");
    EXPECT_EQ(SessionEventPaths::WithoutRepeats(paths), KeptByFoldedCopies(paths));
}

} // namespace
