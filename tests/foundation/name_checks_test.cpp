/*
 * Table-driven checks of the functions that validate project names, file names and project paths,
 * and of the one that splits a local path. The validators return a verdict and also report through
 * a message argument, so both are compared for each row.
 */
#include "foundation/name_checks.h"

#include <gtest/gtest.h>

namespace {

const QString InvalidCharacter = QStringLiteral("Invalid character:$ % \\ / : ; * ? \" < > |");

struct NameCase
{
    const char* name;
    bool valid;
    const char* projectMessage; // nullptr: the invalid-character text
    const char* fileMessage;
};

TEST(NameChecks, ProjectAndFileNames)
{
    // Blanks around a name are trimmed before it is judged, and the message quotes the trimmed
    // form: " .. " is reported as "..". A name made only of dots is refused, while a leading or
    // inner dot is fine. A forbidden character gives one fixed text that does not quote the name.
    const NameCase cases[] = {
        {"Source", true, "Completed", "Completed"},
        {"  Source\t", true, "Completed", "Completed"},
        {".profile", true, "Completed", "Completed"},
        {"a.b.c", true, "Completed", "Completed"},
        {"", false, "Invalid project name: ", "Invalid file name: "},
        {"   ", false, "Invalid project name: ", "Invalid file name: "},
        {".", false, "Invalid project name: .", "Invalid file name: ."},
        {" .. ", false, "Invalid project name: ..", "Invalid file name: .."},
        {"...", false, "Invalid project name: ...", "Invalid file name: ..."},
        {"a%b", false, nullptr, nullptr},
        {"a$b", false, nullptr, nullptr},
        {"a/b", false, nullptr, nullptr},
        {"a\\b", false, nullptr, nullptr},
        {"a:b", false, nullptr, nullptr},
        {"a;b", false, nullptr, nullptr},
        {"a*b", false, nullptr, nullptr},
        {"a?b", false, nullptr, nullptr},
        {"a\"b", false, nullptr, nullptr},
        {"a<b", false, nullptr, nullptr},
        {"a>b", false, nullptr, nullptr},
        {"a|b", false, nullptr, nullptr},
    };
    for (const NameCase& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        QString message;
        EXPECT_EQ(ValidateProjectName(name, message), c.valid) << c.name;
        EXPECT_EQ(message, c.projectMessage ? QString::fromUtf8(c.projectMessage) : InvalidCharacter)
            << c.name;
        // Cleared so that the file check cannot pass on text left by the project check.
        message.clear();
        EXPECT_EQ(ValidateFileName(name, message), c.valid) << c.name;
        EXPECT_EQ(message, c.fileMessage ? QString::fromUtf8(c.fileMessage) : InvalidCharacter) << c.name;
    }
}

TEST(NameChecks, ProjectPaths)
{
    struct PathCase
    {
        const char* path;
        bool valid;
        const char* message;
    };
    // A path must start with "$/" once outer blanks are trimmed. What the message quotes depends
    // on the failure: a doubled separator or a wrong start quotes the whole path, while a bad last
    // component quotes only that component, so "$/a/.." reports ".." and "$/a/" reports an empty
    // name.
    const PathCase cases[] = {
        {"$/a/b", true, "Completed"},
        {" $/a ", true, "Completed"},
        {"$/a//b", false, "Invalid project name: $/a//b"},
        {"$/a/", false, "Invalid project name: "},
        {"x/a", false, "Invalid project name: x/a"},
        {"$", false, "Invalid project name: $"},
        {"", false, "Invalid project name: "},
        {"$/a/..", false, "Invalid project name: .."},
        {"$/a/b%c", false, "Invalid character:$ % \\ / : ; * ? \" < > |"},
    };
    for (const PathCase& c : cases) {
        QString message = QStringLiteral("untouched");
        EXPECT_EQ(ValidateProjectPath(QString::fromUtf8(c.path), message), c.valid) << c.path;
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.path;
    }
    // The bare root is valid but returns without writing the message, unlike other valid paths,
    // which set "Completed".
    QString message = QStringLiteral("untouched");
    EXPECT_TRUE(ValidateProjectPath(QStringLiteral("$/"), message));
    EXPECT_EQ(message, QStringLiteral("untouched"));
}

TEST(NameChecks, SplitLocalPath)
{
    struct SplitCase
    {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The split is at the last separator, which goes to neither part, except that a file directly
    // under the root keeps "/" as its folder. Without a separator the folder is empty; with a
    // trailing one the name is.
    const SplitCase cases[] = {
        {"/home/u/work/file.txt", "/home/u/work", "file.txt"},
        {"/file.txt", "/", "file.txt"},
        {"file.txt", "", "file.txt"},
        {"/home/u/dir/", "/home/u/dir", ""},
    };
    for (const SplitCase& c : cases) {
        // Both outputs start non-empty, so an expected empty result proves that the function wrote
        // it.
        QString folder = QStringLiteral("x");
        QString name = QStringLiteral("x");
        SplitLocalPath(QString::fromUtf8(c.path), folder, name);
        EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.path;
    }
}

} // namespace
