#include "compare/line_hashing.h"

#include "compare/dynamic_text_buffer.h"
#include "foundation/kv_exception.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file opened for reading whose failures throw CKVException naming the path.
class ReadOnlyFd
{
public:
    explicit ReadOnlyFd(const QString& path)
        : m_path(path)
        , m_fd(OpenDescriptor(QFile::encodeName(path).constData(), O_RDONLY))
    {
        if (!m_fd.IsOpen())
            ThrowErrnoFileError(errno, path);
    }

    off_t Size() const
    {
        struct stat st
        { };
        if (::fstat(m_fd.Get(), &st) != 0)
            ThrowErrnoFileError(errno, m_path);
        if (S_ISDIR(st.st_mode))
            ThrowErrnoFileError(EISDIR, m_path);
        return st.st_size;
    }

    // Fills buf unless the file ends first; returns the bytes read.
    size_t ReadFull(char* buf, size_t size)
    {
        size_t done = 0;
        if (const int error = ReadAll(m_fd.Get(), buf, size, done); error != 0)
            ThrowErrnoFileError(error, m_path);
        return done;
    }

private:
    QString m_path;
    CFileDescriptor m_fd;
};

bool SameBytes(const QString& path1, const QString& path2)
{
    ReadOnlyFd file1(path1);
    ReadOnlyFd file2(path2);
    if (file1.Size() != file2.Size())
        return false;
    constexpr size_t kChunk = 64 * 1024;
    std::vector<char> buf1(kChunk);
    std::vector<char> buf2(kChunk);
    for (;;) {
        const size_t n1 = file1.ReadFull(buf1.data(), kChunk);
        const size_t n2 = file2.ReadFull(buf2.data(), kChunk);
        if (n1 != n2 || std::memcmp(buf1.data(), buf2.data(), n1) != 0)
            return false;
        if (n1 < kChunk)
            return true;
    }
}

} // namespace

bool IsEolChar(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool IsCrLf(const QChar* chars)
{
    return chars[0] == u'\r' && chars[1] == u'\n';
}

namespace {

uint32_t HashUnitsAsTheyAre(const QChar* chars, int length)
{
    // Four steps of hash * 33 + unit at once: the same value modulo 2^32, with a shorter chain of
    // multiplications each waiting for the last.
    uint32_t hash = 0;
    int k = 0;
    for (; k + 4 <= length; k += 4) {
        hash = hash * 1185921u + chars[k].unicode() * 35937u + chars[k + 1].unicode() * 1089u
            + chars[k + 2].unicode() * 33u + chars[k + 3].unicode();
    }
    for (; k < length; ++k)
        hash = hash * 33u + chars[k].unicode();
    return hash;
}

uint32_t HashUnits(const QChar* chars, int length, const CLineCompareOptions& options)
{
    uint32_t hash = 0;
    for (int k = 0; k < length; ++k) {
        char16_t c = chars[k].unicode();
        if ((options.ignoreSpaces && c == u' ') || (options.ignoreTabs && c == u'\t'))
            continue;
        if (options.ignoreCase)
            c = QChar::toLower(c);
        hash = hash * 33u + c;
    }
    return hash;
}

} // namespace

void HashLines(const CDynamicTextBuffer& buffer, const CLineCompareOptions& options, CLineHashes& hashes)
{
    const bool asTheyAre = !options.ignoreSpaces && !options.ignoreTabs && !options.ignoreCase;
    const int count = buffer.GetLineCount();
    hashes.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const QChar* chars = buffer.GetLineChars(i);
        if (!chars)
            continue;
        const int length = options.ignoreEndOfLine ? buffer.GetLineLength(i)
                                                   : buffer.GetLineLength(i) + buffer.GetLineEolChars(i);
        hashes[size_t(i)] = asTheyAre ? HashUnitsAsTheyAre(chars, length) : HashUnits(chars, length, options);
    }
}

int FilesIdentical(const QString& path1, const QString& path2, bool& identical, QString& error)
{
    identical = false;
    try {
        identical = SameBytes(path1, path2);
        return 1;
    } catch (const CKVException& e) {
        error = e.GetErrorMessage();
    } catch (const std::exception&) { }
    return 0;
}
