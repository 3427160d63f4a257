/*
 * Tests a registry kept as a text file per hive, through the store's public calls and through the
 * file itself. Most tests write with one store and read with another on the same folder, so that
 * the answer has to come from the file and not from the writer's memory. Threads and forked child
 * processes then write to the same file at once, and one child is killed in mid-write to show what
 * remains on disk. Damaged input and a store without a folder close the set.
 */
#include "platform/registry_store.h"

#include "platform/atomic_file_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString Key = QStringLiteral("SOFTWARE\\Vortelian\\Brimvault Keystead\\Explorer");

// Gives empty bytes when the file can't be opened, so a comparison with expected text fails
// instead of stopping the test.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Overwrites the file in place, going around the store, to stand for an edit by hand or an
// existing file.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs body in a child process and returns its exit status as waitpid reports it.
template<typename Body> pid_t Spawn(Body body)
{
    // The parent gets the child's pid at once, so two children can run side by side, and Wait
    // later collects the status. A failed fork gives -1.
    pid_t pid = fork();
    if (pid == 0) {
        body();
        // Leaves without running destructors or exit handlers. A normal return would carry the
        // child on through the parent's test code, and the copied fixture would remove the
        // temporary folder the parent still uses.
        _exit(0);
    }
    return pid;
}

// Blocks until the child ends. The result is the raw status, to be taken apart with WIFEXITED,
// WIFSIGNALED and their companions.
int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The folder path is built from dir, so dir has to be declared first. The config folder itself
// does not exist at the start: a store creates it on its first write, and a test that places a
// file there by hand must make it beforehand.
class RegistryStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/config");
};

TEST_F(RegistryStoreTest, ValuesRoundTripWithTheirTypesThroughTheFile)
{
    // Half of a surrogate pair has no valid UTF-8 form, so a plain conversion to text would lose
    // it.
    QString loneSurrogate = QStringLiteral("a");
    loneSurrogate += QChar(char16_t(0xD800));
    // The entries built from a raw type number hold data that doesn't fit the usual text form,
    // such as three bytes for a string or two for a dword. They must come back byte for byte,
    // neither padded nor cut.
    const struct
    {
        const char* name;
        RegistryValue value;
    } cases[] = {
        {"text", RegistryValue::FromString(QStringLiteral("C:\\tmp \"quoted\" ; [x] = y"))},
        {"empty text", RegistryValue::FromString(QString())},
        {"non-ASCII", RegistryValue::FromString(QStringLiteral("Grüße €𝄞"))},
        {"control characters",
            RegistryValue::FromString(QStringLiteral("a\nb\r\tc\x01") + QChar(u'\0') + "d")},
        {"lone surrogate", RegistryValue::FromString(loneSurrogate)},
        {"dword", RegistryValue::FromDword(0x1F90)},
        {"dword all bits", RegistryValue::FromDword(0xFFFFFFFFu)},
        {"binary", RegistryValue::FromBinary(QByteArray("\x00\x01\xFF\x7F", 4))},
        {"empty binary", RegistryValue::FromBinary(QByteArray())},
        {"odd string bytes", RegistryValue {1, QByteArray("abc", 3)}},
        {"string without terminator", RegistryValue {1, QByteArray("a\0b\0", 4)}},
        {"short dword", RegistryValue {4, QByteArray("\x01\x02", 2)}},
        {"other type", RegistryValue {7, QByteArray("x\0\0\0", 4)}},
    };
    {
        CRegistryStore writer(folder, RegistryHive::CurrentUser);
        for (const auto& c : cases)
            ASSERT_TRUE(writer.WriteValue(Key, QString::fromUtf8(c.name), c.value)) << c.name;
        // An empty value name is allowed and is stored apart from the named values.
        ASSERT_TRUE(writer.WriteValue(Key, QString(), RegistryValue::FromString(QStringLiteral("unnamed"))));
    }
    CRegistryStore reader(folder, RegistryHive::CurrentUser);
    for (const auto& c : cases) {
        auto read = reader.ReadValue(Key, QString::fromUtf8(c.name));
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->type, c.value.type) << c.name;
        // Comparing as hex keeps zero bytes and unprintable ones visible in a failure message.
        EXPECT_EQ(read->data.toHex(), c.value.data.toHex()) << c.name;
    }
    EXPECT_EQ(
        reader.ReadValue(Key, QString())->data, RegistryValue::FromString(QStringLiteral("unnamed")).data);
}

TEST_F(RegistryStoreTest, FileIsReadableTextWithOwnerOnlyMode)
{
    CRegistryStore store(folder, RegistryHive::CurrentUser);
    ASSERT_TRUE(store.WriteValue(Key, QStringLiteral("Proxy Port"), RegistryValue::FromDword(8080)));
    ASSERT_TRUE(store.WriteValue(Key, QStringLiteral("Temp Directory"), RegistryValue::FromString("/tmp/x")));
    ASSERT_TRUE(store.WriteValue(Key, QStringLiteral("Blob"), RegistryValue::FromBinary("\x01\xab")));

    EXPECT_EQ(store.FilePath(), folder + QStringLiteral("/user.reg"));
    const QByteArray text = ReadFile(store.FilePath());
    EXPECT_TRUE(text.contains("[SOFTWARE\\Vortelian\\Brimvault Keystead\\Explorer]\n")) << text.constData();
    // Dwords are written as eight lower-case hex digits: 8080 is 0x1f90, so the text is 00001f90.
    EXPECT_TRUE(text.contains("\"Proxy Port\"=dword:00001f90\n")) << text.constData();
    EXPECT_TRUE(text.contains("\"Temp Directory\"=\"/tmp/x\"\n")) << text.constData();
    EXPECT_TRUE(text.contains("\"Blob\"=hex:01,ab\n")) << text.constData();

    struct stat st
    { };
    ASSERT_EQ(stat(QFile::encodeName(store.FilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    // The store made this folder itself on the first write, and only the owner may enter it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Both hives share the folder but not the file, so a key written to the user hive is unknown
    // here.
    CRegistryStore machine(folder, RegistryHive::LocalMachine);
    ASSERT_TRUE(machine.CreateKey(QStringLiteral("SOFTWARE\\SourceCodeControlProvider")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/machine.reg")));
    EXPECT_FALSE(machine.KeyExists(Key));
}

TEST_F(RegistryStoreTest, KeysAndValueNamesIgnoreCaseAndKeepTheirSpelling)
{
    CRegistryStore store(folder, RegistryHive::CurrentUser);
    ASSERT_TRUE(store.WriteValue(QStringLiteral("Software\\Vortelian"), QStringLiteral("Max Window"),
        RegistryValue::FromString(QStringLiteral("TRUE"))));
    // This hits the value written just above, because key and name are compared without case. Only
    // the data changes, and the spelling of the first write stays in the file.
    ASSERT_TRUE(store.WriteValue(QStringLiteral("SOFTWARE\\VORTELIAN"), QStringLiteral("MAX WINDOW"),
        RegistryValue::FromString(QStringLiteral("FALSE"))));

    auto value = store.ReadValue(QStringLiteral("software\\vortelian"), QStringLiteral("max window"));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, RegistryValue::FromString(QStringLiteral("FALSE")));
    const QByteArray text = ReadFile(store.FilePath());
    EXPECT_TRUE(text.contains("[Software\\Vortelian]")) << text.constData();
    EXPECT_TRUE(text.contains("\"Max Window\"=\"FALSE\"")) << text.constData();
    EXPECT_EQ(text.count("Max Window"), 1);
}

TEST_F(RegistryStoreTest, CreatingAKeyCreatesEveryMissingLevelAndBadPathsAreRefused)
{
    CRegistryStore store(folder, RegistryHive::CurrentUser);
    EXPECT_FALSE(store.KeyExists(QStringLiteral("A")));
    // One call makes A, A\B and A\B\C, while the level below them stays absent.
    ASSERT_TRUE(store.CreateKey(QStringLiteral("A\\B\\C")));
    EXPECT_TRUE(store.KeyExists(QStringLiteral("a")));
    EXPECT_TRUE(store.KeyExists(QStringLiteral("a\\b")));
    EXPECT_TRUE(store.KeyExists(QStringLiteral("A\\B\\C")));
    EXPECT_FALSE(store.KeyExists(QStringLiteral("A\\B\\C\\D")));
    EXPECT_FALSE(store.ReadValue(QStringLiteral("A\\B"), QStringLiteral("missing")));

    // The first three paths contain an empty level. The last two contain a line break; written as
    // a header, the final one would become two lines, [A\B] and [C], and so two keys.
    for (const QString& bad : {QStringLiteral("\\A"), QStringLiteral("A\\"), QStringLiteral("A\\\\B"),
             QStringLiteral("A\nB"), QStringLiteral("A\\B]\n[C")}) {
        EXPECT_FALSE(store.CreateKey(bad)) << bad.toStdString();
        EXPECT_FALSE(store.WriteValue(bad, QStringLiteral("v"), RegistryValue::FromDword(1)));
    }
    // A key whose name holds brackets is still one key.
    ASSERT_TRUE(store.CreateKey(QStringLiteral("A\\[x]")));
    // A fresh store has to parse the header again, which shows that the inner bracket doesn't end
    // the key name early.
    CRegistryStore reader(folder, RegistryHive::CurrentUser);
    EXPECT_TRUE(reader.KeyExists(QStringLiteral("A\\[X]")));
}

TEST_F(RegistryStoreTest, DeletesValuesAndWholeKeys)
{
    CRegistryStore store(folder, RegistryHive::CurrentUser);
    ASSERT_TRUE(store.WriteValue(QStringLiteral("A\\B"), QStringLiteral("v"), RegistryValue::FromDword(1)));
    ASSERT_TRUE(
        store.WriteValue(QStringLiteral("A\\B\\C"), QStringLiteral("w"), RegistryValue::FromDword(2)));
    // AB differs from A\B only by the separator, so it would be caught if deletion compared names
    // loosely.
    ASSERT_TRUE(store.WriteValue(QStringLiteral("AB"), QStringLiteral("x"), RegistryValue::FromDword(3)));

    EXPECT_TRUE(store.DeleteValue(QStringLiteral("a\\b"), QStringLiteral("V")));
    // The value is already gone, and deleting nothing reports false. The key itself stays after
    // losing its value.
    EXPECT_FALSE(store.DeleteValue(QStringLiteral("a\\b"), QStringLiteral("V")));
    EXPECT_TRUE(store.KeyExists(QStringLiteral("A\\B")));
    // Deleting a key takes its subkeys along, here A\B\C, but leaves the parent A.
    EXPECT_TRUE(store.DeleteKey(QStringLiteral("A\\B")));
    EXPECT_FALSE(store.KeyExists(QStringLiteral("A\\B\\C")));
    EXPECT_TRUE(store.KeyExists(QStringLiteral("A")));
    EXPECT_TRUE(store.ReadValue(QStringLiteral("AB"), QStringLiteral("x")));
    EXPECT_FALSE(store.DeleteKey(QStringLiteral("A\\B")));
}

TEST_F(RegistryStoreTest, ReadsSeeWhatAnotherWriterReplaced)
{
    // Both stores are open before the file exists. Each must notice a later replacement by the
    // other when it reads, and not answer from what it loaded earlier.
    CRegistryStore first(folder, RegistryHive::CurrentUser);
    CRegistryStore second(folder, RegistryHive::CurrentUser);
    ASSERT_TRUE(first.WriteValue(Key, QStringLiteral("v"), RegistryValue::FromDword(1)));
    EXPECT_EQ(*second.ReadValue(Key, QStringLiteral("v")), RegistryValue::FromDword(1));
    ASSERT_TRUE(second.WriteValue(Key, QStringLiteral("v"), RegistryValue::FromDword(2)));
    EXPECT_EQ(*first.ReadValue(Key, QStringLiteral("v")), RegistryValue::FromDword(2));

    // A hand edit is picked up too.
    WriteFile(first.FilePath(), "Keystead Registry 1\n[" + Key.toUtf8() + "]\n\"v\"=dword:00000003\n");
    // Here the file was rewritten in place, not replaced by the store's own writer, and the change
    // must still be seen.
    EXPECT_EQ(*first.ReadValue(Key, QStringLiteral("v")), RegistryValue::FromDword(3));
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int PerProcess = 40;
    auto writer = [&](char tag) {
        // The tag is copied because it is a parameter of the outer function, which has returned by
        // the time the child runs this body.
        return [&, tag] {
            CRegistryStore store(folder, RegistryHive::CurrentUser);
            for (int i = 0; i < PerProcess; ++i) {
                const QString name = QStringLiteral("%1%2").arg(QLatin1Char(tag)).arg(i);
                // A test failure recorded in the child would not reach the parent, so the exit
                // code 2 carries it.
                if (!store.WriteValue(Key, name, RegistryValue::FromDword(static_cast<uint32_t>(i))))
                    _exit(2);
            }
        };
    };
    const pid_t a = Spawn(writer('a'));
    // The second child starts before the first is waited for, so their writes can overlap. Each
    // does 40 writes to the same key, and a lost update would leave fewer than 80 values.
    const pid_t b = Spawn(writer('b'));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const int statusA = Wait(a);
    const int statusB = Wait(b);
    ASSERT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
    ASSERT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);

    CRegistryStore reader(folder, RegistryHive::CurrentUser);
    for (char tag : {'a', 'b'}) {
        for (int i = 0; i < PerProcess; ++i) {
            auto value = reader.ReadValue(Key, QStringLiteral("%1%2").arg(QLatin1Char(tag)).arg(i));
            ASSERT_TRUE(value) << tag << i;
            EXPECT_EQ(*value, RegistryValue::FromDword(static_cast<uint32_t>(i)));
        }
    }
}

TEST_F(RegistryStoreTest, ThreadsSharingOneStoreOrTwoLoseNothing)
{
    CRegistryStore shared(folder, RegistryHive::CurrentUser);
    CRegistryStore other(folder, RegistryHive::CurrentUser);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads use one store object and even threads the other, which covers two
            // threads inside one object as well as two objects on one file.
            CRegistryStore& store = t % 2 ? shared : other;
            for (int i = 0; i < 20; ++i) {
                store.WriteValue(Key, QStringLiteral("t%1_%2").arg(t).arg(i), RegistryValue::FromDword(i));
                // The result doesn't matter; the read mixes loading with the writes of the other
                // threads. A write that failed shows up below as a missing value.
                store.ReadValue(Key, QStringLiteral("t0_0"));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    CRegistryStore reader(folder, RegistryHive::CurrentUser);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(reader.ReadValue(Key, QStringLiteral("t%1_%2").arg(t).arg(i))) << t << " " << i;
    }
}

TEST_F(RegistryStoreTest, AWriterKilledBeforeTheRenameLeavesTheOldFile)
{
    {
        CRegistryStore store(folder, RegistryHive::CurrentUser);
        ASSERT_TRUE(
            store.WriteValue(Key, QStringLiteral("v"), RegistryValue::FromString(QStringLiteral("old"))));
    }
    // Kept as exact bytes, so the later check covers the whole file and not just one value.
    const QByteArray before = ReadFile(folder + QStringLiteral("/user.reg"));

    const pid_t child = Spawn([&] {
        CRegistryStore store(folder, RegistryHive::CurrentUser);
        // The hook is set only in the child's copy of the program, so the parent's later write
        // runs normally. It fires when the new content is written but not yet moved into place,
        // and SIGKILL leaves no chance to clean up.
        CAtomicFileWriter::SetBeforeReplaceHookForTesting([](const QString&) { raise(SIGKILL); });
        store.WriteValue(Key, QStringLiteral("v"), RegistryValue::FromString(QStringLiteral("new")));
    });
    const int status = Wait(child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(ReadFile(folder + QStringLiteral("/user.reg")), before);
    // The temporary name starts with a dot, so the listing needs the hidden files as well.
    const QStringList leftovers
        = QDir(folder).entryList({QStringLiteral(".user.reg.*.tmp")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(leftovers.size(), 1);
    // The new content had already reached the temporary file, which shows that the child died
    // after writing and before the replacement.
    EXPECT_TRUE(ReadFile(folder + QLatin1Char('/') + leftovers.first()).contains("new"));

    CRegistryStore store(folder, RegistryHive::CurrentUser);
    EXPECT_EQ(*store.ReadValue(Key, QStringLiteral("v")), RegistryValue::FromString(QStringLiteral("old")));
    // The next successful write also removes the leftover of the killed one.
    ASSERT_TRUE(store.WriteValue(Key, QStringLiteral("w"), RegistryValue::FromDword(1)));
    EXPECT_TRUE(
        QDir(folder).entryList({QStringLiteral(".user.reg.*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RegistryStoreTest, UnreadableLinesAreSkippedAndKeptAsideBeforeTheFileIsRewritten)
{
    // No store has written yet, so the folder must be made by hand.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Line ends are mixed on purpose, and good lines stand before and after the damaged ones, so
    // that one bad line must not stop the reading.
    const QByteArray text = "Keystead Registry 1\n"
                            "; a comment\r\n"
                            "[A]\r\n"
                            "\"good\"=dword:00000007\r\n"
                            "\"bad dword\"=dword:xyz\n"
                            "garbage line\n"
                            "\"unterminated=\"x\"\n"
                            "[B\\\\C]\n"
                            "\"under a bad key\"=dword:00000001\n"
                            "[B]\n"
                            "\"later\"=\"ok\"\n";
    WriteFile(folder + QStringLiteral("/user.reg"), text);

    CRegistryStore store(folder, RegistryHive::CurrentUser);
    EXPECT_EQ(*store.ReadValue(QStringLiteral("A"), QStringLiteral("good")), RegistryValue::FromDword(7));
    EXPECT_EQ(*store.ReadValue(QStringLiteral("B"), QStringLiteral("later")),
        RegistryValue::FromString(QStringLiteral("ok")));
    EXPECT_FALSE(store.ReadValue(QStringLiteral("A"), QStringLiteral("bad dword")));
    // The header has a doubled separator, hence an empty level, and it is skipped rather than
    // repaired into B\C.
    EXPECT_FALSE(store.KeyExists(QStringLiteral("B\\C")));

    int bad = 0;
    RegistryFileFormat::Parse(text, &bad);
    // The five are the bad dword, the garbage line, the unterminated name, the bad header and the
    // value below it, which has no key to belong to. The comment line isn't counted.
    EXPECT_EQ(bad, 5);

    ASSERT_TRUE(store.WriteValue(QStringLiteral("A"), QStringLiteral("new"), RegistryValue::FromDword(1)));
    // The rewrite saves only what was understood, so the old file is first kept byte for byte
    // under another name.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/user.reg.bad")), text);
    EXPECT_FALSE(ReadFile(folder + QStringLiteral("/user.reg")).contains("garbage"));
}

} // namespace

namespace {

TEST(RegistryStore, WithoutAFolderNothingIsReadOrWritten)
{
    CRegistryStore store(QString(), RegistryHive::CurrentUser);
    EXPECT_FALSE(store.WriteValue(QStringLiteral("A"), QStringLiteral("v"), RegistryValue::FromDword(1)));
    EXPECT_FALSE(store.ReadValue(QStringLiteral("A"), QStringLiteral("v")));
    EXPECT_FALSE(store.KeyExists(QStringLiteral("A")));
    // An empty folder joined with the file name would give this path in the root folder, so the
    // store must refuse before it builds a path.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/user.reg")));
}

} // namespace
