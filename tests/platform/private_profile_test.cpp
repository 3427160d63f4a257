/*
 * Runs the private profile functions against real files in a temporary folder that lives as long
 * as one test. The tests either lay down raw bytes and read them through the profile reader, or
 * write through the profile writer and then look at the bytes, the file mode or the values read
 * back. The fixture's short helpers fix the default text and the mode 0600, so checks of other
 * defaults or modes call the functions directly.
 */
#include "platform/private_profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringConverter>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace {

class PrivateProfileTest : public ::testing::Test
{
protected:
    QString PathOf(const QString& name) const { return m_dir.filePath(name); }

    // A failed open ends only this helper and not the calling test, because ASSERT_TRUE returns
    // from the function it stands in. The file is closed on return, so the next reader sees the
    // bytes.
    void WriteRaw(const QString& name, const QByteArray& bytes) const
    {
        QFile file(PathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that can't be opened gives empty bytes, the same as an empty file.
    QByteArray ReadRaw(const QString& name) const
    {
        QFile file(PathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString Get(const QString& section, const QString& key, const QString& name = QStringLiteral("a.ini"),
        int maxChars = 260) const
    {
        return GetPrivateProfileString(section, key, QStringLiteral("<none>"), maxChars, PathOf(name));
    }

    bool Write(const QString& section, const QString& key, const QString& value,
        const QString& name = QStringLiteral("a.ini")) const
    {
        return WritePrivateProfileString(section, key, value, PathOf(name), 0600);
    }

    QTemporaryDir m_dir;
};

TEST_F(PrivateProfileTest, ReadsWindowsStyleFileWithoutSurprises)
{
    WriteRaw("a.ini",
        "; a comment line\r\n"
        "orphan=before any section\r\n"
        "[False_Server_Bob]\r\n"
        "  User Name  =  Bob  \r\n"
        "Key=ab;cd#ef=gh\r\n"
        "Quoted=\"  padded  \"\r\n"
        "Single='x'\r\n"
        "Unbalanced=\"x\r\n"
        "Empty=\r\n"
        "NoEquals\r\n"
        "[ Other ]\n"
        "Key=other\n"
        "[false_server_bob]\r\n"
        "Key=second section of the same name\r\n");

    EXPECT_EQ(Get("False_Server_Bob", "User Name"), "Bob");
    EXPECT_EQ(Get("FALSE_SERVER_BOB", "user name"), "Bob");
    // The line is split at its first equals sign, and ; or # inside a value starts no comment. The
    // file has a second section of this name with its own Key, and the first one wins.
    EXPECT_EQ(Get("False_Server_Bob", "Key"), "ab;cd#ef=gh");
    // One matching pair of quotes is taken off and the blanks inside it stay; a lone quote, as in
    // Unbalanced, is part of the value.
    EXPECT_EQ(Get("False_Server_Bob", "Quoted"), "  padded  ");
    EXPECT_EQ(Get("False_Server_Bob", "Single"), "x");
    EXPECT_EQ(Get("False_Server_Bob", "Unbalanced"), "\"x");
    EXPECT_EQ(Get("False_Server_Bob", "Empty"), "");
    // A line without an equals sign counts as a key with an empty value, so the default is not
    // used.
    EXPECT_EQ(Get("False_Server_Bob", "NoEquals"), "");
    EXPECT_EQ(Get("other", "key"), "other");
    EXPECT_EQ(Get("False_Server_Bob", "orphan"), "<none>");
    EXPECT_EQ(Get("False_Server_Bob", "Missing"), "<none>");
    EXPECT_EQ(Get("Missing", "Key"), "<none>");
    EXPECT_EQ(Get("any", "key", "missing.ini"), "<none>");
}

TEST_F(PrivateProfileTest, CutsValuesAndDefaultsToTheBufferRoom)
{
    ASSERT_TRUE(Write("S", "K", QString(300, u'7')));
    EXPECT_EQ(Get("S", "K", "a.ini", 260), QString(259, u'7'));
    EXPECT_EQ(Get("S", "K", "a.ini", 1), "");
    // The default is cut like a stored value: room for 4 leaves 3 characters, so "default" becomes
    // "def".
    EXPECT_EQ(GetPrivateProfileString("S", "none", "default", 4, PathOf("a.ini")), "def");
}

TEST_F(PrivateProfileTest, WritesRoundTripAwkwardValues)
{
    // The reader trims blanks and strips a pair of quotes, so values that have their own must be
    // written in a form that survives this.
    const QStringList values = {"plain", "  leading and trailing  ", "\"quoted\"", "'single'", "a;b#c=d", "",
        "Ünïcödé \u4E2D", "\"", "x\""};
    for (qsizetype i = 0; i < values.size(); ++i)
        ASSERT_TRUE(Write("Section", QStringLiteral("Key%1").arg(i), values[i])) << i;
    // Reading starts only after the last write, so a write that damaged an earlier key would show
    // up here.
    for (qsizetype i = 0; i < values.size(); ++i)
        EXPECT_EQ(Get("section", QStringLiteral("KEY%1").arg(i)), values[i]) << i;
}

TEST_F(PrivateProfileTest, UpdatesInPlaceAndKeepsOtherLines)
{
    WriteRaw("a.ini", "; keep me\r\n[One]\r\nA=1\r\nB=2\r\n\r\n[Two]\r\nC=3\r\n");
    ASSERT_TRUE(Write("ONE", "b", "20"));
    ASSERT_TRUE(Write("one", "New", "n"));
    ASSERT_TRUE(Write("Three", "D", "4"));
    // The update keeps the spelling B although the call said b. New goes after the last key of its
    // section, before the blank line, and a new section is added at the end behind a blank line of
    // its own.
    EXPECT_EQ(ReadRaw("a.ini"),
        "; keep me\r\n[One]\r\nA=1\r\nB=20\r\nNew=n\r\n\r\n[Two]\r\nC=3\r\n\r\n[Three]\r\nD=4\r\n");
}

TEST_F(PrivateProfileTest, RefusesNamesAndValuesThatWouldChangeTheFileStructure)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    };
    // Written as they are, these would read back as something else: "K=x" as key K, "[K" as a
    // section header, ";K" as a comment, and a line break in a value as a further line.
    const Case cases[] = {
        {"", "K", "v"},
        {"  ", "K", "v"},
        {"S", "", "v"},
        {"S]x", "K", "v"},
        {"S\nT", "K", "v"},
        {"S", "K=x", "v"},
        {"S", "K\r", "v"},
        {"S", "[K", "v"},
        {"S", ";K", "v"},
        {"S", "K", "v\n[X]"},
        {"S", "K", "v\rw"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Write(c.section, c.key, c.value)) << c.section << "|" << c.key << "|" << c.value;
    // Refusal comes before the file is created, so not even an empty file is left.
    EXPECT_FALSE(QFile::exists(PathOf("a.ini")));
}

TEST_F(PrivateProfileTest, WritesWithTheGivenModeAndLeavesNoTempFiles)
{
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", PathOf("a.ini"), 0600));
    struct stat st
    { };
    ASSERT_EQ(::stat(QFile::encodeName(PathOf("a.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // An existing file with looser bits is tightened by the next write.
    ASSERT_EQ(::chmod(QFile::encodeName(PathOf("a.ini")).constData(), 0644), 0);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "w", PathOf("a.ini"), 0600));
    ASSERT_EQ(::stat(QFile::encodeName(PathOf("a.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", PathOf("b.ini"), 0640));
    ASSERT_EQ(::stat(QFile::encodeName(PathOf("b.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Hidden files are listed too, so a leftover temporary file with a leading dot would fail the
    // comparison.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList {"a.ini", "b.ini"}));
}

TEST_F(PrivateProfileTest, ConcurrentWritersLoseNoKeys)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Four threads add 15 keys each to one file, 60 in total. A writer that read the file
        // before another one's change and replaced it afterwards would drop that key.
        writers.emplace_back([this, t] {
            for (int k = 0; k < 15; ++k)
                EXPECT_TRUE(Write("S", QStringLiteral("K%1_%2").arg(t).arg(k), QString::number(k)));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 15; ++k)
            EXPECT_EQ(Get("S", QStringLiteral("K%1_%2").arg(t).arg(k)), QString::number(k));
    }
}

TEST_F(PrivateProfileTest, FailsWhenTheFolderIsMissingOrThePathIsNoFile)
{
    // Opening a pipe with no other end normally blocks, so code that opened it like a plain file
    // could hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(PathOf("pipe.ini")).constData(), 0600), 0);
    EXPECT_EQ(Get("S", "K", "pipe.ini"), "<none>");
    EXPECT_FALSE(Write("S", "K", "v", "pipe.ini"));
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", PathOf("no/such/a.ini"), 0600));
}

TEST_F(PrivateProfileTest, KeepsTheEncodingOfAnExistingFile)
{
    QStringEncoder toUtf16(QStringConverter::Utf16LE);
    // The encoder adds no byte order mark by default, so FF FE is put in front by hand.
    QByteArray utf16
        = QByteArray("\xFF\xFE", 2) + QByteArray(toUtf16(QString::fromUtf8("[S]\r\nOld=\xC3\xA9\r\n")));
    WriteRaw("u.ini", utf16);
    EXPECT_EQ(Get("S", "Old", "u.ini"), QString::fromUtf8("\xC3\xA9"));
    ASSERT_TRUE(Write("S", "New", "n", "u.ini"));
    QByteArray after = ReadRaw("u.ini");
    EXPECT_TRUE(after.startsWith("\xFF\xFE"));
    EXPECT_EQ(Get("S", "Old", "u.ini"), QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(Get("S", "New", "u.ini"), "n");

    WriteRaw("l.ini", "[S]\r\nOld=caf\xE9\r\n"); // not UTF-8: read as Latin-1
    EXPECT_EQ(Get("S", "Old", "l.ini"), QString::fromUtf8("caf\xC3\xA9"));
    ASSERT_TRUE(Write("S", "New", "n", "l.ini"));
    // The added key must not change how the old bytes are understood: the accented letter reads
    // the same before and after the rewrite.
    EXPECT_EQ(Get("S", "Old", "l.ini"), QString::fromUtf8("caf\xC3\xA9"));
}

} // namespace
