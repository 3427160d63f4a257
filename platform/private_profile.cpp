#include "platform/private_profile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Profile files are small; anything larger is not one of ours and is not read into memory.
constexpr qint64 kMaxProfileFileSize = 16 * 1024 * 1024;

enum class Encoding { Utf8, Utf8Bom, Utf16Le };

struct ProfileText
{
    QStringList lines;
    Encoding encoding = Encoding::Utf8;
};

// Closes a descriptor on every path out.
class FdGuard
{
public:
    explicit FdGuard(int fd)
        : m_fd(fd)
    { }
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool IsQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// Reads the whole file; a missing file gives empty bytes and true.
bool ReadFileBytes(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    FdGuard fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return errno == ENOENT;
    struct stat st
    { };
    if (::fstat(fd.Get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (st.st_size > kMaxProfileFileSize) {
        errno = EFBIG;
        return false;
    }
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, got);
        if (bytes.size() > kMaxProfileFileSize) {
            errno = EFBIG;
            return false;
        }
    }
}

ProfileText Decode(const QByteArray& bytes)
{
    ProfileText text;
    QString whole;
    if (bytes.startsWith("\xFF\xFE")) {
        text.encoding = Encoding::Utf16Le;
        QStringDecoder decoder(QStringConverter::Utf16LE);
        whole = decoder(bytes.mid(2));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text.encoding = Encoding::Utf8Bom;
        whole = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder decoder(QStringConverter::Utf8);
        whole = decoder(bytes);
        if (decoder.hasError())
            whole = QString::fromLatin1(bytes);
    }
    if (whole.isEmpty())
        return text;
    text.lines = whole.split(u'\n');
    if (text.lines.last().isEmpty())
        text.lines.removeLast();
    for (QString& line : text.lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return text;
}

QByteArray Encode(const ProfileText& text)
{
    QString whole;
    for (const QString& line : text.lines)
        whole += line + QStringLiteral("\r\n");
    switch (text.encoding) {
    case Encoding::Utf16Le: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(whole));
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF", 3) + whole.toUtf8();
    case Encoding::Utf8:
        break;
    }
    return whole.toUtf8();
}

// The name of a "[section]" line, or a null string for any other line.
QString SectionOf(const QString& line)
{
    QString trimmed = TrimBlanks(line);
    if (!trimmed.startsWith(u'['))
        return QString();
    qsizetype close = trimmed.indexOf(u']');
    QString name = close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1);
    name = TrimBlanks(name);
    return name.isNull() ? QStringLiteral("") : name;
}

// Splits a "key=value" line; false for blank lines, comments and section lines.
bool SplitEntry(const QString& line, QString& key, QString& value)
{
    QString trimmed = TrimBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'['))
        return false;
    qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0) {
        key = trimmed;
        value.clear();
        return true;
    }
    key = TrimBlanks(trimmed.left(equals));
    value = TrimBlanks(trimmed.mid(equals + 1));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return true;
}

// The value as it must stand in the file so that SplitEntry gives it back unchanged.
QString EncodeValue(const QString& value)
{
    if (value.isEmpty())
        return value;
    bool needsQuotes = IsBlank(value.front()) || IsBlank(value.back())
        || (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front());
    return needsQuotes ? u'"' + value + u'"' : value;
}

// Index of the first line of the first section named section, or -1.
qsizetype FindSection(const QStringList& lines, const QString& section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name = SectionOf(lines[i]);
        if (!name.isNull() && SameName(name, section))
            return i;
    }
    return -1;
}

// One past the last line of the section whose header is at header.
qsizetype SectionEnd(const QStringList& lines, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < lines.size() && SectionOf(lines[i]).isNull())
        ++i;
    return i;
}

bool HasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

bool ValidNames(const QString& section, const QString& key, const QString& value)
{
    QString trimmedSection = TrimBlanks(section);
    QString trimmedKey = TrimBlanks(key);
    if (trimmedSection.isEmpty() || trimmedKey.isEmpty())
        return false;
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return false;
    if (section.contains(u']') || key.contains(u'='))
        return false;
    return !trimmedKey.startsWith(u'[') && !trimmedKey.startsWith(u';');
}

void SetEntry(QStringList& lines, const QString& section, const QString& key, const QString& value)
{
    QString trimmedKey = TrimBlanks(key);
    QString encoded = EncodeValue(value);
    qsizetype header = FindSection(lines, section);
    if (header < 0) {
        if (!lines.isEmpty() && !TrimBlanks(lines.last()).isEmpty())
            lines.append(QString());
        lines.append(u'[' + TrimBlanks(section) + u']');
        lines.append(trimmedKey + u'=' + encoded);
        return;
    }
    qsizetype end = SectionEnd(lines, header);
    qsizetype insertAt = header + 1;
    for (qsizetype i = header + 1; i < end; ++i) {
        QString existingKey, existingValue;
        if (!SplitEntry(lines[i], existingKey, existingValue)) {
            if (!TrimBlanks(lines[i]).isEmpty())
                insertAt = i + 1;
            continue;
        }
        if (SameName(existingKey, trimmedKey)) {
            lines[i] = existingKey + u'=' + encoded;
            return;
        }
        insertAt = i + 1;
    }
    lines.insert(insertAt, trimmedKey + u'=' + encoded);
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Writes bytes to a fresh temp file beside path and renames it over path.
bool ReplaceFile(int dirFd, const QString& path, const QByteArray& bytes, mode_t mode)
{
    QByteArray tempName = QFile::encodeName(path) + ".XXXXXX";
    FdGuard fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    bool ok = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    ok = ::close(fd.Release()) == 0 && ok;
    if (ok)
        ok = ::rename(tempName.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        int saved = errno;
        ::unlink(tempName.constData());
        errno = saved;
        return false;
    }
    ::fsync(dirFd);
    return true;
}

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
    int maxChars, const QString& path)
{
    const qsizetype room = maxChars > 0 ? maxChars - 1 : 0;
    QByteArray bytes;
    if (!ReadFileBytes(path, bytes))
        return defaultValue.left(room);
    ProfileText text = Decode(bytes);
    qsizetype header = FindSection(text.lines, TrimBlanks(section));
    if (header < 0)
        return defaultValue.left(room);
    qsizetype end = SectionEnd(text.lines, header);
    QString wanted = TrimBlanks(key);
    for (qsizetype i = header + 1; i < end; ++i) {
        QString entryKey, entryValue;
        if (SplitEntry(text.lines[i], entryKey, entryValue) && SameName(entryKey, wanted))
            return entryValue.left(room);
    }
    return defaultValue.left(room);
}

bool WritePrivateProfileString(
    const QString& section, const QString& key, const QString& value, const QString& path, mode_t mode)
{
    if (!ValidNames(section, key, value)) {
        errno = EINVAL;
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    FdGuard dirFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() < 0)
        return false;
    // Several writers (threads or processes) must not lose each other's keys between read and rename.
    if (::flock(dirFd.Get(), LOCK_EX) != 0)
        return false;
    QByteArray bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    ProfileText text = Decode(bytes);
    SetEntry(text.lines, section, key, value);
    return ReplaceFile(dirFd.Get(), path, Encode(text), mode);
}
