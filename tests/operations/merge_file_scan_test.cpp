#include "operations/merge_file_scan.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MergeFileScanTest : public ::testing::Test
{
protected:
    CMergeFileScan Scanned(const QByteArray& bytes)
    {
        const QString path = Write(bytes);
        CMergeFileScan scan;
        EXPECT_TRUE(scan.Scan(path));
        return scan;
    }

    QString Write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1").arg(++m_files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

// Files compare by their lines: line ends, a byte order mark and blank lines at the end make no
// difference; any other change of the text does.
TEST_F(MergeFileScanTest, FilesWithTheSameLinesAreTheSameWhateverTheirLineEnds)
{
    const CMergeFileScan lf = Scanned("one\ntwo\n");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool same;
    };
    const Case cases[] = {
        {"CR LF", "one\r\ntwo\r\n", true},
        {"lone CR", "one\rtwo\r", true},
        {"no line end at the end", "one\ntwo", true},
        {"UTF-8 byte order mark and blank lines at the end", "\xEF\xBB\xBFone\ntwo\n\n \t\r\n", true},
        {"UTF-16 with its byte order mark", QByteArray("\xFF\xFEo\0n\0e\0\n\0t\0w\0o\0\n\0", 18), true},
        {"a blank line between", "one\n\ntwo\n", false},
        {"another line", "one\ntwo\nthree\n", false},
        {"the lines swapped", "two\none\n", false},
        {"a changed letter", "one\ntwO\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scanned(c.bytes).SameLines(lf), c.same);
    }
}

// The texts of the lines asked for, in one pass, read as the scan reads them: the byte order mark and
// the line ends no part of a line; a number past the end gives an empty text.
TEST_F(MergeFileScanTest, LineTextsReadTheLinesAskedForAsTheScanReadsThem)
{
    const QString side = Write("\xEF\xBB\xBFkeep\r\ngone\r\nkeep\r\nmoved\ralso gone\r\n");
    EXPECT_EQ(CMergeFileScan::LineTexts(side, {0, 1, 3, 4, 9}),
        (QStringList {QStringLiteral("keep"), QStringLiteral("gone"), QStringLiteral("moved"),
            QStringLiteral("also gone"), QString()}));
    EXPECT_EQ(CMergeFileScan::LineTexts(side, {}), QStringList());
    EXPECT_EQ(CMergeFileScan::LineTexts(side + QStringLiteral(".missing"), {0}), QStringList {QString()});
}

} // namespace
