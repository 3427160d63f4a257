// The temp copies that end-of-line conversion and keyword expansion write beside a working file or
// in the temp folder (possibly shared) are new files under unpredictable names that only their
// owner may read; the file they replace keeps its own permission bits.
#include "tests/support/memory_budget_scope.h"
#include "workspace/eol_converter.h"
#include "workspace/keyword_expander.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A file created in a folder, with its mode as seen right after it appeared (-1: gone by then).
struct CreatedFile
{
    QString name;
    int mode = -1;
};

// Watches a folder for the files made in it while it lives, looking at each one as it appears.
class CreationWatch
{
public:
    explicit CreationWatch(const QString& folder)
        : m_folder(folder)
        , m_inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
        , m_stop(::eventfd(0, EFD_CLOEXEC))
    {
        ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), IN_CREATE);
        m_thread = std::thread([this] { Run(); });
    }
    ~CreationWatch()
    {
        Stop();
        ::close(m_inotify);
        ::close(m_stop);
    }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    std::vector<CreatedFile> Stop()
    {
        if (m_thread.joinable()) {
            const uint64_t one = 1;
            EXPECT_EQ(::write(m_stop, &one, sizeof one), ssize_t(sizeof one));
            m_thread.join();
        }
        std::lock_guard lock(m_mutex);
        return m_created;
    }

private:
    void Run()
    {
        pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            ::poll(fds, 2, -1);
            ReadEvents();
            if (fds[1].revents & POLLIN)
                return;
        }
    }

    void ReadEvents()
    {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(m_inotify, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0)
                    Record(QFile::decodeName(event->name));
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

    void Record(const QString& name)
    {
        struct stat st
        { };
        CreatedFile file {name, -1};
        if (::lstat(QFile::encodeName(m_folder + u'/' + name).constData(), &st) == 0)
            file.mode = int(st.st_mode & 07777);
        std::lock_guard lock(m_mutex);
        m_created.push_back(file);
    }

    QString m_folder;
    int m_inotify;
    int m_stop;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<CreatedFile> m_created;
};

// Every file may be created with any mode the code asks for.
class OpenUmask
{
public:
    OpenUmask()
        : m_saved(::umask(0))
    { }
    ~OpenUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t ModeOf(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PrivateTempFilesTest, EndOfLineAndKeywordCopiesAreNewPrivateFilesUnderUnpredictableNames)
{
    const MemoryBudgetScope onDisk(0);
    const OpenUmask umask;
    QTemporaryDir work;
    QTemporaryDir temp;
    const QString file = work.filePath(QStringLiteral("notes.txt"));
    // Large enough that each copy is still there when the watch looks at it.
    QByteArray text;
    for (int i = 0; i < 200000; ++i)
        text += "$Revision: $ line of text\r\n";
    WriteFile(file, text);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);

    struct Case
    {
        const char* name;
        QString folder;
        std::function<void()> run;
        QRegularExpression pattern;
    };
    const KeywordValues values {QStringLiteral("$/Sample/notes.txt"), QStringLiteral("admin"), 0, 0, 2, {}};
    const Case cases[] = {
        {"end of line", work.path(),
            [&] {
                CEolConverter(temp.path()).Convert(file, file, CEolConverter::ModeLf);
                CEolConverter(temp.path()).Convert(file, file, CEolConverter::ModeCrLf);
            },
            QRegularExpression(QStringLiteral("^~_~_~_eolconvertkvFT[0-9]{6}[0-9a-f]{16}B5V9T~_\\.tmp$"))},
        {"keywords", temp.path(),
            [&] {
                ASSERT_TRUE(CKeywordExpander().ExpandKeywordsInFile(file, temp.path(), values));
                ASSERT_TRUE(CKeywordExpander().ExpandKeywordsInFile(file, temp.path(), values));
            },
            QRegularExpression(QStringLiteral("^~_~_~_keywordskvFT[0-9]{6}[0-9a-f]{16}B5V9T~_\\.tmp$"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreationWatch watch(c.folder);
        c.run();
        const std::vector<CreatedFile> created = watch.Stop();
        ASSERT_EQ(created.size(), 2u);
        EXPECT_NE(created[0].name, created[1].name);
        int seen = 0;
        for (const CreatedFile& copy : created) {
            EXPECT_TRUE(c.pattern.match(copy.name).hasMatch()) << copy.name.toStdString();
            if (copy.mode < 0)
                continue;
            ++seen;
            EXPECT_EQ(copy.mode, 0600) << copy.name.toStdString();
        }
        EXPECT_GE(seen, 1);
        // The working file keeps its own bits, and no copy is left behind.
        EXPECT_EQ(ModeOf(file), mode_t(0640));
        EXPECT_EQ(
            QDir(c.folder).entryList(QDir::Files | QDir::Hidden).size(), c.folder == work.path() ? 1 : 0);
    }
}

} // namespace
