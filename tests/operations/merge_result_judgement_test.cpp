#include "operations/merge_result_judgement.h"

#include "operations/merge_file_scan.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Lines of a test file, one per character of the string ("abc" is "a\nb\nc\n").
QByteArray Text(const char* letters)
{
    QByteArray text;
    for (const char* c = letters; *c != '\0'; ++c)
        text += QByteArray(1, *c) + '\n';
    return text;
}

class MergeResultJudgementTest : public ::testing::Test
{
protected:
    CMergeFileScan Scanned(const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(QString::number(++m_files)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        CMergeFileScan scan;
        EXPECT_TRUE(scan.Scan(file.fileName()));
        return scan;
    }

    CMergeResultJudgement Judged(
        const char* result, const char* theirs, const char* yours, const char* common = nullptr)
    {
        // Without a common version, the program started from none: an empty one.
        return CMergeResultJudgement::Judge(Scanned(Text(result)),
            Scanned(Text(common != nullptr ? common : "")), Scanned(Text(theirs)), Scanned(Text(yours)),
            common != nullptr, nullptr);
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

// Without a common version the result is compared with each side in order: a line kept in the wrong
// place, twice, or beside its new text is a line the result leaves out of that side and one it adds,
// where a count of lines would find every line there. Enter never answers Yes.
TEST_F(MergeResultJudgementTest, WithoutACommonVersionEachSideIsComparedInOrder)
{
    struct Case
    {
        const char* name;
        const char* result;
        const char* theirs;
        const char* yours;
        size_t theirsLeftOut, theirsAdded, yoursLeftOut, yoursAdded;
    };
    const Case cases[] = {
        {"a line the server's version took out kept", "zabcdeZ", "abdeZ", "zabcde", 0, 2, 0, 1},
        {"a block moved there left where it was", "zabcdeZ", "cdeabZ", "zabcde", 2, 3, 0, 1},
        {"both sides one after the other", "AbcdeaBcde", "Abcde", "aBcde", 0, 5, 0, 5},
        {"the file twice", "zabcdzabcd", "abcd", "zabcd", 0, 6, 0, 5},
        {"two changed lines merged", "AbcdE", "abcdE", "Abcde", 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CMergeResultJudgement judgement = Judged(c.result, c.theirs, c.yours);
        ASSERT_TRUE(judgement.Judged());
        EXPECT_EQ(judgement.Theirs().leftOut.count, c.theirsLeftOut);
        EXPECT_EQ(judgement.Theirs().added.count, c.theirsAdded);
        EXPECT_EQ(judgement.Yours().leftOut.count, c.yoursLeftOut);
        EXPECT_EQ(judgement.Yours().added.count, c.yoursAdded);
        EXPECT_FALSE(judgement.MayDefaultYes());
        EXPECT_TRUE(judgement.Finding(QStringLiteral("f")).isEmpty());
    }
}

// With the common version known, a result is judged by each side's changes: it is lossy where it is
// the base again, every change of a side is gone, lines neither side changed are gone, or it is empty; a
// conflict resolved for one side, a repeated line taken out by one side, and lines the user wrote in are no
// finding.
TEST_F(MergeResultJudgementTest, WithACommonVersionASideLosingEveryChangeIsAFinding)
{
    struct Case
    {
        const char* name;
        const char* result;
        const char* theirs;
        const char* yours;
        const char* common;
        const char* finding; // after "The merge result of f "; "" for none
    };
    const Case cases[] = {
        {"both changes", "AbcdE", "abcdE", "Abcde", "abcde", ""},
        {"the base again", "abcde", "abcdE", "Abcde", "abcde", "is the version both changes started from."},
        {"neither side's change", "abcdeZ", "abcdE", "Abcde", "abcde",
            "leaves out every change of both sides."},
        {"the copy's change dropped, the server's kept", "abcdE", "abcdE", "Abcde", "abcde",
            "leaves out every change of your copy."},
        {"a replacement cut off", "Abcd", "abcdE", "Abcde", "abcde",
            "leaves out every change of the server's version."},
        {"a line neither changed cut off", "AbcE", "abcdE", "Abcde", "abcde",
            "leaves out lines neither side changed."},
        {"a line the server took out kept", "abcdeZ", "abdeZ", "abcde", "abcde",
            "leaves out changes of the server's version."},
        {"a line taken out by the server only kept", "AbcdeZ", "abde", "Abcde", "abcde",
            "leaves out every change of the server's version."},
        {"a conflict resolved for the server, the copy's other change dropped", "XbCde", "XbCde", "YbcdE",
            "abcde", "leaves out every change of your copy."},
        {"a conflict resolved for one side, a change of each kept", "XbcdE", "Xbcde", "YbcdE", "abcde",
            "leaves out changes of your copy."},
        {"the copy's line dropped where the server made the copy's other change too", "Xbde", "Xbde", "Ybde",
            "abcde", "leaves out changes of your copy."},
        {"a repeated line taken out by one side", "}a}}B", "}a}}b", "}a}}}B", "}a}}}b", ""},
        {"a line the user wrote in", "AbQdE", "abcdE", "Abcde", "abcde",
            "leaves out lines neither side changed."},
        {"empty", "", "abcdE", "Abcde", "abcde", "is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CMergeResultJudgement judgement = Judged(c.result, c.theirs, c.yours, c.common);
        ASSERT_TRUE(judgement.Judged());
        const QString finding = QString::fromUtf8(c.finding);
        EXPECT_EQ(judgement.Finding(QStringLiteral("f")).toStdString(),
            finding.isEmpty() ? std::string() : "The merge result of f " + finding.toStdString());
        EXPECT_EQ(judgement.MayDefaultYes(), finding.isEmpty());
    }
    const CMergeResultJudgement written = Judged("AbcQdE", "abcdE", "Abcde", "abcde");
    EXPECT_TRUE(written.Finding(QStringLiteral("f")).isEmpty());
    EXPECT_EQ(written.AddedByNeither().count, 1u);
}

} // namespace
