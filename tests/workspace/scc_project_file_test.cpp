/*
 * Checks the text file that ties the solution and project files of a folder to their source
 * control project. Handle passes repository paths one by one to UpdateSccBinding and saves the
 * shared binding once at the end. The tests then compare the bytes on disk, line ends included.
 * Other cases write a file by hand first, to see what loading accepts and what a later save keeps.
 */
#include "workspace/scc_project_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class SccProjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_binding = m_dir.filePath(QStringLiteral("MSSCCPRJ.SCC"));
        m_connection.serverName = QStringLiteral("server");
        m_connection.port = 7777;
    }

    QByteArray ReadRaw() const
    {
        QFile file(m_binding);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // The old file is removed first because a saved binding file is read-only and could not be
    // opened for writing.
    void WriteRaw(const QByteArray& bytes) const
    {
        QFile::remove(m_binding);
        QFile file(m_binding);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Counts as read-only when owner, group and others all lack the write bit.
    bool IsReadOnly() const
    {
        struct stat info
        { };
        EXPECT_EQ(::stat(QFile::encodeName(m_binding).constData(), &info), 0);
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    }

    // What an operation core does for the files it handled.
    void Handle(const QStringList& repositoryPaths)
    {
        CSccProjectFile binding;
        // Binding and last project live across the whole loop, so files handled together end up in
        // one save.
        QString lastProject;
        for (const QString& path : repositoryPaths) {
            // The local name is whatever follows the last slash: $/App/main.c becomes main.c in
            // the temporary folder.
            const QString local = m_dir.filePath(path.mid(path.lastIndexOf(u'/') + 1));
            UpdateSccBinding(path, local, lastProject, binding, m_connection);
        }
        QString ignored;
        binding.Save(ignored);
    }

    QTemporaryDir m_dir;
    QString m_binding;
    CSccConnectionInfo m_connection;
};

TEST_F(SccProjectFileTest, SolutionAndProjectFileOfOneProject)
{
    // main.c gets no section of its own, and the two others appear in the order in which they were
    // handled.
    Handle({QStringLiteral("$/App/App.sln"), QStringLiteral("$/App/main.c"),
        QStringLiteral("$/App/App.csproj")});
    EXPECT_EQ(ReadRaw(),
        "SCC = This is a Source Code Control file.\r\n"
        "\r\n"
        "[App.sln]\r\n"
        "SCC_Aux_Path = \r\n"
        "SCC_Project_Name = $/App\r\n"
        "\r\n"
        "[App.csproj]\r\n"
        "SCC_Aux_Path = \r\n"
        "SCC_Project_Name = $/App\r\n"
        "\r\n");
    EXPECT_TRUE(IsReadOnly());

    // The same solution again replaces its entry in place; the file stays read-only.
    Handle({QStringLiteral("$/App/App.sln")});
    EXPECT_EQ(ReadRaw().count("[App.sln]"), 1);
    // A replaced entry keeps its place; removing and appending it would put App.sln behind
    // App.csproj.
    EXPECT_TRUE(ReadRaw().indexOf("[App.sln]") < ReadRaw().indexOf("[App.csproj]"));
    EXPECT_TRUE(IsReadOnly());
}

// Save runs here too, but with no entry to write it must not create a file. App.sln.bak does not
// count, since only the last extension decides.
TEST_F(SccProjectFileTest, FolderWithoutProjectFilesGetsNoBindingFile)
{
    Handle({QStringLiteral("$/App/main.c"), QStringLiteral("$/App/App.sln.bak"),
        QStringLiteral("$/App/README")});
    EXPECT_FALSE(QFile::exists(m_binding));
}

// Directly under the root the project name keeps its slash, $/, whereas $/App/App.sln gives $/App
// without one.
TEST_F(SccProjectFileTest, ProjectUnderTheRoot)
{
    Handle({QStringLiteral("$/Tool.VBP")});
    EXPECT_TRUE(ReadRaw().contains("[Tool.VBP]\r\nSCC_Aux_Path = \r\nSCC_Project_Name = $/\r\n"));
}

// The section [ app.SLN ] matches App.sln despite its case and inner blanks, and is replaced where
// it stands. Lib.vcproj keeps its own lines and gains only the blank line that ends a section.
TEST_F(SccProjectFileTest, OtherToolsEntriesSurviveByteForByte)
{
    WriteRaw("SCC = This is a Source Code Control file.\r\n\r\n"
             "[ app.SLN ]\r\n"
             "SCC_Aux_Path = \"tool://host:1\"\r\n"
             "SCC_Project_Name = $/Old, ABCDEF\r\n"
             "\r\n"
             "[Lib.vcproj]\r\n"
             "SCC_Aux_Path = \"tool://host:1\"\r\n"
             "SCC_Project_Name = $/Lib, XYZ\r\n"
             "[Broken.csproj]\r\n"
             "SCC_Aux_Path\r\n" // 12 characters: no aux line, the entry is dropped
             "SCC_Project_Name = $/Broken\r\n");
    Handle({QStringLiteral("$/App/App.sln")});
    EXPECT_EQ(ReadRaw(),
        "SCC = This is a Source Code Control file.\r\n\r\n"
        "[App.sln]\r\nSCC_Aux_Path = \r\nSCC_Project_Name = $/App\r\n\r\n"
        "[Lib.vcproj]\r\nSCC_Aux_Path = \"tool://host:1\"\r\nSCC_Project_Name = $/Lib, XYZ\r\n\r\n");
}

TEST_F(SccProjectFileTest, LoneLineFeedsGiveNoEntries)
{
    // Only a carriage return with line feed ends a line. This text has none, so loading succeeds
    // but finds neither lines nor entries.
    WriteRaw("SCC = x\n\n[A.sln]\nSCC_Aux_Path = \nSCC_Project_Name = $/A\n");
    CSccProjectFile binding;
    binding.SetFilePath(m_binding);
    QString message;
    EXPECT_TRUE(binding.Load(message));
    EXPECT_EQ(message, QStringLiteral("Completed"));
    EXPECT_TRUE(binding.GetLines().isEmpty());
    EXPECT_TRUE(binding.GetEntries().empty());

    // A lone line feed inside a proper line is ordinary content and stays in the stored text.
    WriteRaw("[A.sln]\r\nSCC_Aux_Path = a\nb\r\nSCC_Project_Name = $/A\r\n");
    QString ignored;
    binding.Load(ignored);
    ASSERT_EQ(binding.GetEntries().size(), 1u);
    EXPECT_EQ(binding.GetEntries()[0].auxLine, QStringLiteral("SCC_Aux_Path = a\nb"));
}

// The extension must match whole and without regard to case, so slnx fails, and so does a bare sln
// with no dot before it.
TEST_F(SccProjectFileTest, ProjectFileNames)
{
    const struct
    {
        const char* name;
        bool expected;
    } cases[] = {
        {"App.sln", true},
        {"App.SLN", true},
        {"Form.VBP", true},
        {"x.vbp", true},
        {"db.ssmssqlproj", true},
        {"Makefile", false},
        {"App.sln.bak", false},
        {"App.slnx", false},
        {"sln", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSccProjectFile::IsProjectFile(QString::fromLatin1(c.name)), c.expected) << c.name;
}

TEST_F(SccProjectFileTest, MissingFolderReportsAnOpenError)
{
    CSccProjectFile binding;
    binding.SetFilePath(m_dir.filePath(QStringLiteral("missing/MSSCCPRJ.SCC")));
    binding.SetConnectionInfo(QStringLiteral("s"), 1, QString(), QStringLiteral("$/A"));
    QString ignored;
    // Adding the entry touches memory only, so the missing folder first shows when Save tries to
    // open the file.
    ASSERT_TRUE(binding.SetProjectEntry(QStringLiteral("A.sln"), ignored));
    QString message;
    EXPECT_FALSE(binding.Save(message));
    EXPECT_EQ(message, QStringLiteral("Error opening SCC file ") + binding.GetFilePath());
    // The failed save must not leave a stray file in the parent folder either.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
