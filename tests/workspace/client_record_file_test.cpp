// The client's records beside the cache file are read only when they are this user's regular files:
// a link in a record's place (wherever it points), or anything else that is there but cannot be
// read, is named with the reason and never replaced, so no write loses the records it may hold.
#include "workspace/chosen_folder_copies.h"
#include "workspace/client_record_file.h"
#include "workspace/shelved_copy_bases.h"
#include "workspace/working_copy_bases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <latch>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many records the file at path holds; whether it could be read.
template<class File> bool ReadCount(const QString& path, size_t& count, QString& message)
{
    typename File::Records records;
    const bool read = File(path).Read(records, message);
    count = records.size();
    return read;
}

// A record of each kind, written whole by the record's own class.
struct RecordKind
{
    const char* name;
    QString (*pathBesideCache)(const QString&);
    bool (*read)(const QString& path, size_t& count, QString& message);
    std::function<bool(const QString& path, QString& message)> change;
};

const RecordKind kKinds[] = {
    {"bases", &CWorkingCopyBases::PathBesideCache, &ReadCount<CWorkingCopyBases>,
        [](const QString& path, QString& message) {
            return CWorkingCopyBases(path).Change(
                [](auto& records) {
                    records[7] = {QStringLiteral("/w/new"), 1, 1};
                },
                message);
        }},
    {"chosen", &CChosenFolderCopies::PathBesideCache, &ReadCount<CChosenFolderCopies>,
        [](const QString& path, QString& message) {
            return CChosenFolderCopies(path).Change(
                [](auto& records) { records[7] = QStringLiteral("/w/new"); }, message);
        }},
    {"shelved", &CShelvedCopyBases::PathBesideCache, &ReadCount<CShelvedCopyBases>,
        [](const QString& path, QString& message) {
            return CShelvedCopyBases(path).Change(
                [](auto& records) { CShelvedCopyBases::Add(records, 7, {}); }, message);
        }},
};

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What stands at a path, told without following a link.
QString EntryAt(const QString& path)
{
    struct stat st
    { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("mode %1").arg(st.st_mode, 0, 8);
    return QStringLiteral("mode %1 owner %2 bytes %3")
        .arg(st.st_mode, 0, 8)
        .arg(st.st_uid)
        .arg(QString::fromLatin1(Bytes(path).toHex()));
}

// Each kind of record with, in its place, a link to a file of records elsewhere (as the client would
// have written it), a folder, a pipe, and a file of another user: the read fails naming the file and
// the reason and gives no record; a change fails with that reason and leaves the place as it was, and
// the file the link points to too.
TEST(ClientRecordFileTest, ARecordThatCannotBeReadIsNamedAndNeverReplaced)
{
    struct Place
    {
        const char* what;
        std::function<bool(const QString& path, const QString& elsewhere)> make;
        QString reason;
    };
    const Place places[] = {
        {"link", [](const QString& path, const QString& elsewhere) { return QFile::link(elsewhere, path); },
            QStringLiteral("it is a symbolic link")},
        {"folder", [](const QString& path, const QString&) { return QDir().mkdir(path); },
            QStringLiteral("it is not a regular file")},
        {"pipe",
            [](const QString& path, const QString&) {
                return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
            },
            QStringLiteral("it is not a regular file")},
        {"another user's",
            [](const QString& path, const QString& elsewhere) {
                // Only a privileged run can give a file away; others leave this place out.
                return QFile::copy(elsewhere, path)
                    && (::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0 || ::geteuid() != 0);
            },
            QStringLiteral("it belongs to another user")},
    };
    for (const RecordKind& kind : kKinds) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(kind.name) + " / " + place.what);
            QTemporaryDir dir;
            const QString path = kind.pathBesideCache(dir.filePath(QStringLiteral("server_repo_user.KV")));
            const QString elsewhere = dir.filePath(QStringLiteral("elsewhere/records"));
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
            QString message;
            ASSERT_TRUE(kind.change(elsewhere, message)) << message.toStdString();
            ASSERT_TRUE(place.make(path, elsewhere));
            if (QString(place.what) == QStringLiteral("another user's") && ::geteuid() != 0)
                continue;
            const QString before = EntryAt(path);
            const QByteArray elsewhereBefore = Bytes(elsewhere);
            const QString expected
                = QStringLiteral("The file %1 could not be read: %2").arg(path, place.reason);

            size_t count = 99;
            message.clear();
            EXPECT_FALSE(kind.read(path, count, message));
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(message, expected);
            message.clear();
            EXPECT_FALSE(kind.change(path, message));
            EXPECT_EQ(message, expected);
            EXPECT_EQ(EntryAt(path), before);
            EXPECT_EQ(Bytes(elsewhere), elsewhereBefore);
        }
    }
}

// Each kind of record holding what no client of this version writes: it is named with the reason,
// reads as no records, and a change leaves it as it is, byte for byte. A client never leaves an
// empty record (it writes through a synced temp file, and a document always has its frame), so an
// empty file is damage as well. Nesting far past any record must not bring the reader down.
TEST(ClientRecordFileTest, ARecordWhoseContentDoesNotParseIsNamedAndKept)
{
    const QByteArray digest = QByteArray(32, 'a');
    const QByteArray sound = R"({"format":1,"items":[{"id":"7","path":"/w/a","checkedOut":"1","base":"1",)"
                             R"("content":")"
        + digest + R"("}]})";
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    struct Content
    {
        const char* what;
        QByteArray bytes;
        QString reason; // the whole reason, or how it starts
        std::vector<const char*> kinds = {"bases", "chosen", "shelved"};
    };
    const QString damaged = QStringLiteral("its content is damaged");
    const Content contents[] = {
        {"empty", QByteArray(), QStringLiteral("it is empty")},
        {"truncated", sound.left(sound.size() / 2), damaged},
        {"random bytes", QByteArray::fromHex("8f3a00ffd2e4107b9c55aa0133cc71e8"), damaged},
        {"text that is not JSON", QByteArray("not json"), damaged},
        {"a list for the document", QByteArray(R"([{"format":1,"items":[]}])"), damaged},
        {"a text for the format", QByteArray(R"({"format":"1","items":[]})"), damaged},
        {"no format", QByteArray(R"({"items":[]})"), damaged},
        {"an object for the items", QByteArray(R"({"format":1,"items":{"7":"/w/a"}})"), damaged},
        {"a number for an item", QByteArray(R"({"format":1,"items":[7]})"), damaged},
        {"a number for an id", QByteArray(sound).replace(R"("id":"7")", R"("id":7)"), damaged},
        {"a number for a path", QByteArray(sound).replace(R"("path":"/w/a")", R"("path":12)"), damaged,
            {"bases", "chosen"}},
        {"a digest that is not one", QByteArray(sound).replace(digest, "xyz"), damaged, {"shelved"}},
        {"a base digest that is not one",
            QByteArray(sound).replace(R"("base":"1")", R"("base":"1","baseDigest":[1,2])"), damaged,
            {"bases", "shelved"}},
        {"a newer format", QByteArray(R"({"format":2,"items":[]})"),
            QStringLiteral("it was written by a newer version of this program (format 2)")},
        {"100,000-deep nesting", deep, damaged},
        {"100,000-deep nesting in the items", R"({"format":1,"items":)" + deep + "}", damaged},
    };
    for (const RecordKind& kind : kKinds) {
        for (const Content& content : contents) {
            if (std::find_if(content.kinds.begin(), content.kinds.end(),
                    [&](const char* name) { return QByteArray(name) == kind.name; })
                == content.kinds.end())
                continue;
            SCOPED_TRACE(std::string(kind.name) + " / " + content.what);
            QTemporaryDir dir;
            const QString path = kind.pathBesideCache(dir.filePath(QStringLiteral("server_repo_user.KV")));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content.bytes);
            file.close();
            const QString prefix
                = QStringLiteral("The file %1 could not be read: %2").arg(path, content.reason);

            size_t count = 99;
            QString message;
            EXPECT_FALSE(kind.read(path, count, message));
            EXPECT_EQ(count, 0u);
            EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
            message.clear();
            EXPECT_FALSE(kind.change(path, message));
            EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
            EXPECT_TRUE(Bytes(path) == content.bytes) << "the record was replaced";
        }
        // The sound document itself reads, so the rows above fail for their one fault alone.
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        const QString path = kind.pathBesideCache(dir.filePath(QStringLiteral("server_repo_user.KV")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sound);
        file.close();
        size_t count = 0;
        QString message;
        EXPECT_TRUE(kind.read(path, count, message)) << message.toStdString();
        EXPECT_EQ(count, 1u);
    }
}

// What stands in a lock file's place, made there by make; elsewhere is a file of the user's.
struct LockPlace
{
    const char* what;
    std::function<bool(const QString& lockPath, const QString& elsewhere)> make;
    QString reason;
};

const LockPlace kLockPlaces[] = {
    {"link to a file of the user's",
        [](const QString& lockPath, const QString& elsewhere) { return QFile::link(elsewhere, lockPath); },
        QStringLiteral("it is a symbolic link")},
    {"dangling link",
        [](const QString& lockPath, const QString& elsewhere) {
            return QFile::link(elsewhere + QStringLiteral(".absent"), lockPath);
        },
        QStringLiteral("it is a symbolic link")},
    {"pipe",
        [](const QString& lockPath, const QString&) {
            return ::mkfifo(QFile::encodeName(lockPath).constData(), 0600) == 0;
        },
        QStringLiteral("it is not a regular file")},
    {"another user's file",
        [](const QString& lockPath, const QString&) {
            QFile file(lockPath);
            // Only a privileged run can give a file away; others leave this place out.
            return file.open(QIODevice::WriteOnly) && ::geteuid() == 0
                && ::chown(QFile::encodeName(lockPath).constData(), 65534, 65534) == 0;
        },
        QStringLiteral("it belongs to another user")},
};

// Each kind of record with, in its lock file's place, a link (to a file of the user's, or to
// nothing), a pipe or another user's file: the change is refused naming the lock file and the
// reason, the record stays as it was, and neither the file the link names nor a file where a
// dangling link points is touched.
TEST(ClientRecordFileTest, ALockFileThatIsNotTheClientsOwnIsRefusedAndNeverFollowed)
{
    for (const RecordKind& kind : kKinds) {
        for (const LockPlace& place : kLockPlaces) {
            SCOPED_TRACE(std::string(kind.name) + " / " + place.what);
            if (QString(place.what) == QStringLiteral("another user's file") && ::geteuid() != 0)
                continue;
            QTemporaryDir dir;
            const QString path = kind.pathBesideCache(dir.filePath(QStringLiteral("server_repo_user.KV")));
            QString message;
            ASSERT_TRUE(kind.change(path, message)) << message.toStdString();
            const QByteArray recorded = Bytes(path);
            const QString lockPath = path + QStringLiteral(".lck");
            ASSERT_TRUE(QFile::remove(lockPath));
            const QString elsewhere = dir.filePath(QStringLiteral("notes.txt"));
            QFile notes(elsewhere);
            ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
            notes.write("the user's own lines\n");
            notes.close();
            ASSERT_TRUE(place.make(lockPath, elsewhere));
            const QString before = EntryAt(lockPath);

            message.clear();
            EXPECT_FALSE(kind.change(path, message));
            EXPECT_EQ(message.toStdString(),
                QStringLiteral("The lock file %1 cannot be used: %2")
                    .arg(lockPath, place.reason)
                    .toStdString());
            EXPECT_EQ(Bytes(path).toStdString(), recorded.toStdString());
            EXPECT_EQ(EntryAt(lockPath).toStdString(), before.toStdString());
            EXPECT_EQ(Bytes(elsewhere).toStdString(), "the user's own lines\n");
            EXPECT_EQ(EntryAt(elsewhere + QStringLiteral(".absent")).toStdString(), "nothing");
        }
    }
}

// Several clients of one user changing one record at once, as fast as they can, while one more
// makes a few changes of its own: every change of every writer lands, the last comer's too, however
// long the others keep the lock busy between them.
TEST(ClientRecordFileTest, EveryChangeOfWritersHammeringOneRecordLands)
{
    QTemporaryDir dir;
    const QString path
        = CWorkingCopyBases::PathBesideCache(dir.filePath(QStringLiteral("server_repo_user.KV")));
    const CWorkingCopyBases bases(path);
    constexpr int kHammers = 3;
    constexpr uint64_t kLateChanges = 5;
    // Far beyond the time a waiter that polls is bound to lose in; the late writer stops it early.
    constexpr auto kHammering = std::chrono::seconds(25);
    std::atomic<bool> done {false};
    std::atomic<uint64_t> landed[kHammers + 1] {};
    QStringList failures[kHammers + 1];
    std::latch start(kHammers + 1);
    const auto write = [&](int writer, uint64_t changes) {
        start.arrive_and_wait();
        const auto until = std::chrono::steady_clock::now() + kHammering;
        for (uint64_t i = 0; i < changes && !done && std::chrono::steady_clock::now() < until; ++i) {
            const uint64_t id = (static_cast<uint64_t>(writer + 1) << 32) + i + 1;
            QString message;
            if (bases.Change(
                    [&](CWorkingCopyBases::Records& records) {
                        records[id] = {QStringLiteral("/w/%1").arg(id), 1, 1};
                    },
                    message))
                ++landed[writer];
            else
                failures[writer] << message;
        }
    };
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kHammers; ++writer)
        writers.emplace_back(write, writer, std::numeric_limits<uint64_t>::max());
    // The late writer starts once the others hold the lock in turn.
    std::thread late([&] {
        start.arrive_and_wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto until = std::chrono::steady_clock::now() + kHammering;
        for (uint64_t i = 0; i < kLateChanges && std::chrono::steady_clock::now() < until; ++i) {
            QString message;
            if (bases.Change(
                    [&](CWorkingCopyBases::Records& records) {
                        records[i + 1] = {QStringLiteral("/w/late"), 1, 1};
                    },
                    message))
                ++landed[kHammers];
            else
                failures[kHammers] << message;
        }
        done = true;
    });
    late.join();
    for (std::thread& writer : writers)
        writer.join();

    uint64_t total = 0;
    for (int writer = 0; writer <= kHammers; ++writer) {
        EXPECT_TRUE(failures[writer].isEmpty())
            << "writer " << writer << ": " << failures[writer].join(u'\n').toStdString();
        total += landed[writer];
    }
    EXPECT_EQ(landed[kHammers], kLateChanges);
    CWorkingCopyBases::Records records;
    QString message;
    ASSERT_TRUE(bases.Read(records, message)) << message.toStdString();
    EXPECT_EQ(records.size(), total);
}

// A holder that keeps the lock and changes nothing is stuck: a change waits for it for the wait's
// bound and no longer, fails saying the file is in use, and leaves the record as it was; it goes
// through as soon as the holder lets go.
TEST(ClientRecordFileTest, AChangeGivesUpOnAStuckHolderInBoundedTime)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server_repo_user.KV.bases"));
    const auto change = [&path](QString& message) {
        return ClientRecordFile::Change(
            path,
            [](const std::optional<QByteArray>&, QByteArray& replacement, QString&) {
                replacement = "changed";
                return true;
            },
            message, CLockWaitPolicy {400ms, 20ms});
    };
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("as it was");
    file.close();
    const int holder
        = ::open(QFile::encodeName(path + QStringLiteral(".lck")).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    QString message;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(change(message));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 400ms);
    // Only "long before anything unbounded" is asserted: a loaded machine is slow.
    EXPECT_LT(waited, 8s);
    EXPECT_EQ(message.toStdString(),
        QStringLiteral("The file %1 is in use by another program.").arg(path).toStdString());
    EXPECT_EQ(Bytes(path).toStdString(), "as it was");

    std::thread letGo([holder] {
        std::this_thread::sleep_for(200ms);
        ::close(holder);
    });
    message.clear();
    EXPECT_TRUE(change(message)) << message.toStdString();
    letGo.join();
    EXPECT_EQ(Bytes(path).toStdString(), "changed");
}

// How many threads and descriptors the process has now.
struct ProcessCounts
{
    qsizetype threads = 0;
    qsizetype descriptors = 0;

    static ProcessCounts Now()
    {
        return {QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()};
    }
};

// A change that gives up on a stuck holder leaves nothing of its wait behind: after many refused
// changes the process has the threads and descriptors it had, also when the changing thread blocks
// every signal, whose mask is as it was; when the holder lets go, a change goes through.
TEST(ClientRecordFileTest, AChangeThatGivesUpOnAStuckHolderLeavesNoThreadOrDescriptorBehind)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server_repo_user.KV.bases"));
    const auto change = [&path](QString& message) {
        return ClientRecordFile::Change(
            path,
            [](const std::optional<QByteArray>&, QByteArray& replacement, QString&) {
                replacement = "changed";
                return true;
            },
            message, CLockWaitPolicy {60ms, 10ms});
    };
    const int holder
        = ::open(QFile::encodeName(path + QStringLiteral(".lck")).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const QString busy = QStringLiteral("The file %1 is in use by another program.").arg(path);

    constexpr int kRefused = 10;
    const ProcessCounts before = ProcessCounts::Now();
    for (int i = 0; i < kRefused; ++i) {
        QString message;
        EXPECT_FALSE(change(message));
        EXPECT_EQ(message.toStdString(), busy.toStdString());
    }
    const ProcessCounts after = ProcessCounts::Now();
    EXPECT_EQ(after.threads, before.threads) << "threads left behind by " << kRefused << " refused changes";
    EXPECT_EQ(after.descriptors, before.descriptors)
        << "descriptors left behind by " << kRefused << " refused changes";

    std::thread blocking([&] {
        sigset_t all;
        sigfillset(&all);
        ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &all, nullptr), 0);
        sigset_t blocked;
        ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &blocked), 0);
        QString message;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(change(message));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
        EXPECT_EQ(message.toStdString(), busy.toStdString());
        sigset_t now;
        ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &now), 0);
        for (int signal = 1; signal <= SIGRTMAX; ++signal)
            EXPECT_EQ(sigismember(&now, signal), sigismember(&blocked, signal)) << "signal " << signal;
    });
    blocking.join();
    EXPECT_EQ(ProcessCounts::Now().descriptors, before.descriptors);

    ::close(holder);
    QString message;
    EXPECT_TRUE(change(message)) << message.toStdString();
    EXPECT_EQ(Bytes(path).toStdString(), "changed");
    EXPECT_EQ(ProcessCounts::Now().threads, before.threads);
    EXPECT_EQ(ProcessCounts::Now().descriptors, before.descriptors - 1) << "only the holder's is gone";
}

} // namespace
