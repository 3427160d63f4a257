/*
 * Checks the difference report from the trimming of single paths up to the bytes on disk. Rows of
 * both sides are collected into lists of relative paths, the lists become text, and the text is
 * written to a file that is compared with a stored fixture. Empty sections and a target that
 * cannot be created are tested separately.
 */
#include "dialogs/differences/difference_report.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

CDiffRow Row(const QString& path, int32_t status)
{
    CDiffRow row;
    row.record.path = path;
    row.status = status;
    return row;
}

// Gives an empty array when the file cannot be opened, the same as for an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DifferenceReportTest, RelativePathsCutTheRootAndOneSeparator)
{
    struct Case
    {
        const char* full;
        const char* root;
        const char* relative;
    };
    const Case cases[] = {
        {"$/a/b.txt", "$/", "a/b.txt"},
        {"$/Proj/a/b.txt", "$/proj", "a/b.txt"},
        {"/work/w/a/c.txt", "/work/w", "a/c.txt"},
        // a typed trailing separator used to cut the first character of every path
        {"/work/w/a/c.txt", "/work/w/", "a/c.txt"},
        {"/a.txt", "/", "a.txt"},
        {"/elsewhere/a.txt", "/work/w", "/elsewhere/a.txt"},
    };
    for (const Case& c : cases) {
        // Roots that start with '$' match without regard to case, so "$/proj" is cut from
        // "$/Proj/a/b.txt"; disk roots have to match exactly.
        const Qt::CaseSensitivity sensitivity
            = QString::fromUtf8(c.root).startsWith(u'$') ? Qt::CaseInsensitive : Qt::CaseSensitive;
        EXPECT_EQ(RelativeToRoot(QString::fromUtf8(c.full), QString::fromUtf8(c.root), sensitivity),
            QString::fromUtf8(c.relative))
            << c.full << " under " << c.root;
    }
}

TEST(DifferenceReportTest, FileMatchesTheFixtureByteForByte)
{
    // The arrays run in parallel: index i on both sides is one row pair. An item absent on one
    // side has an empty path there, as the partner of "$/a/b.txt" does.
    const CDiffRowArray compare = {Row("$/a/b.txt", 1), Row("$/same.txt", 0), Row("$/a", 2),
        Row("$/müller.txt", 3), Row("$/removed.txt", -1), Row("$/a/gone", 1)};
    const CDiffRowArray to = {Row("", 1), Row("/work/w/same.txt", 0), Row("/work/w/a/c.txt", 2),
        Row("/work/w/müller.txt", 3), Row("/work/w/removed.txt", -1), Row("", 1)};
    const CDifferenceReportLists lists
        = CollectDifferenceReport(compare, to, QStringLiteral("$/"), QStringLiteral("/work/w/"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ProjectDifference.txt"));
    // The target already holds 4096 other bytes. If any of them survived the write, the comparison
    // with the fixture would fail.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(4096, 'x'));
    stale.close();

    QString status;
    ASSERT_TRUE(WriteDifferenceReport(path, QStringLiteral("$/"), QStringLiteral("/work/w/"), lists, status));
    EXPECT_EQ(status, QStringLiteral("Completed"));
    EXPECT_EQ(ReadAll(path),
        ReadAll(QStringLiteral(KEYSTEAD_TEST_DATA_DIR "/compare_window/difference_report.txt")));
}

TEST(DifferenceReportTest, EmptySectionsKeepTheirHeadings)
{
    CDifferenceReportLists lists;
    lists.localOnly << QStringLiteral("x.txt");
    EXPECT_EQ(DifferenceReportText(QStringLiteral("$/P"), QStringLiteral("/w"), lists),
        QStringLiteral("Difference Report\r\nProject: $/P\r\nWorking Folder: /w\r\n\r\nServer Only:"
                       "\r\n\r\nLocal Only:\r\n\tx.txt\r\n\r\nModified:\r\n"));
}

TEST(DifferenceReportTest, AFileThatCannotBeCreatedFailsWithTheErrorText)
{
    QTemporaryDir dir;
    QString status;
    // The folder "missing" was never made, so the file cannot be opened for writing.
    EXPECT_FALSE(WriteDifferenceReport(dir.filePath(QStringLiteral("missing/r.txt")), QStringLiteral("$/"),
        QStringLiteral("/w"), {}, status));
    EXPECT_FALSE(status.isEmpty());
    EXPECT_NE(status, QStringLiteral("Completed"));
}

} // namespace
