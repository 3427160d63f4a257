/*
 * Reads and edits INI files as a list of text lines, so that whatever an edit does not touch
 * survives it. Both directions load the bytes, decode them to lines and look up a section header
 * and the entries up to the next header. A read stops at the first match, while a write changes or
 * inserts lines, encodes the whole list again and replaces the file. Writers hold a lock on the
 * folder from before the read until after the replacement; readers take no lock and rely on the
 * file being replaced as a whole.
 */
#include "platform/private_profile.h"

#include "platform/atomic_file_writer.h"
#include "platform/byte_order_mark.h"
#include "platform/file_descriptor.h"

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

struct ProfileText
{
    QStringList lines;
    // Files are written back with the mark they were read with; UTF-16BE is not a profile encoding.
    ByteOrderMark mark = ByteOrderMark::None;
};

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Takes off spaces and tabs only; QString::trimmed() would also strip other white space that
// belongs to a value.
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
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the check for a regular
    // file below then refuses it.
    const CFileDescriptor fd = OpenDescriptor(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (!fd.IsOpen())
        return errno == ENOENT;
    struct stat st
    { };
    if (::fstat(fd.Get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (const int err = ReadAll(fd.Get(), bytes, kMaxProfileFileSize); err != 0) {
        errno = err;
        return false;
    }
    return true;
}

ProfileText Decode(const QByteArray& bytes)
{
    ProfileText text;
    QString whole;
    const ByteOrderMark mark = DetectByteOrderMark(bytes);
    if (mark == ByteOrderMark::Utf16LE) {
        text.mark = mark;
        QStringDecoder decoder(QStringConverter::Utf16LE);
        whole = decoder(bytes.mid(2));
    } else if (mark == ByteOrderMark::Utf8) {
        text.mark = mark;
        whole = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder decoder(QStringConverter::Utf8);
        whole = decoder(bytes);
        // The error state is known only after the conversion has run, so the Latin-1 fallback
        // decodes the same bytes a second time.
        if (decoder.hasError())
            whole = QString::fromLatin1(bytes);
    }
    if (whole.isEmpty())
        return text;
    // Text ending in a line feed splits into one empty piece too many: "a\r\nb\r\n" gives "a\r",
    // "b\r" and "". Dropping that piece keeps Encode, which ends each line itself, from adding a
    // blank line at every write.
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
    // Line ends become CR LF throughout, whichever kind the file had before.
    QString whole;
    for (const QString& line : text.lines)
        whole += line + QStringLiteral("\r\n");
    if (text.mark == ByteOrderMark::Utf16LE) {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return ByteOrderMarkBytes(text.mark) + QByteArray(encoder(whole));
    }
    return ByteOrderMarkBytes(text.mark) + whole.toUtf8();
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
    // A header such as "[]" has an empty name but is still a header. Null is kept for other lines,
    // because SectionEnd and FindSection tell the two apart by isNull().
    return name.isNull() ? QStringLiteral("") : name;
}

// Splits a "key=value" line; false for blank lines, comments and section lines.
bool SplitEntry(const QString& line, QString& key, QString& value)
{
    QString trimmed = TrimBlanks(line);
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'['))
        return false;
    qsizetype equals = trimmed.indexOf(u'=');
    // A line without '=' counts as a key with an empty value, so a lookup finds it and does not
    // fall back to the default.
    if (equals < 0) {
        key = trimmed;
        value.clear();
        return true;
    }
    key = TrimBlanks(trimmed.left(equals));
    value = TrimBlanks(trimmed.mid(equals + 1));
    // One pair only: ""a"" gives "a" with its inner quotes kept, and a lone quote character stays
    // as it is.
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return true;
}

// The value as it must stand in the file so that SplitEntry gives it back unchanged.
QString EncodeValue(const QString& value)
{
    if (value.isEmpty())
        return value;
    // Outer blanks or a matching outer pair of quotes would be taken off on reading, so an extra
    // pair is added for SplitEntry to remove instead.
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

// Refuses text that would read back as something else. Key "a=b" with value "c" would be written
// as "a=b=c" and read as key "a" with value "b=c"; a line break would start a line of its own.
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
        // Sets the new section apart with a blank line, unless the file is empty or already ends
        // in one.
        if (!lines.isEmpty() && !TrimBlanks(lines.last()).isEmpty())
            lines.append(QString());
        lines.append(u'[' + TrimBlanks(section) + u']');
        lines.append(trimmedKey + u'=' + encoded);
        return;
    }
    qsizetype end = SectionEnd(lines, header);
    // Moves past each entry or comment but not past blank lines, so a new key joins the section's
    // text and the gap before the next header stays. With the header at 3, an entry at 4, a
    // comment at 5 and a blank at 6, the key goes in at 6.
    qsizetype insertAt = header + 1;
    for (qsizetype i = header + 1; i < end; ++i) {
        QString existingKey, existingValue;
        if (!SplitEntry(lines[i], existingKey, existingValue)) {
            if (!TrimBlanks(lines[i]).isEmpty())
                insertAt = i + 1;
            continue;
        }
        if (SameName(existingKey, trimmedKey)) {
            // Keeps the key's spelling from the file; blanks around it and around '=' are dropped.
            lines[i] = existingKey + u'=' + encoded;
            return;
        }
        insertAt = i + 1;
    }
    lines.insert(insertAt, trimmedKey + u'=' + encoded);
}

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
    int maxChars, const QString& path)
{
    // A maxChars of 5 leaves room for 4 characters; 1 or less gives an empty string, for the
    // default value too.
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
    return WritePrivateProfileStrings(section, {{key, value}}, path, mode);
}

bool WritePrivateProfileStrings(const QString& section, const QList<QPair<QString, QString>>& keysAndValues,
    const QString& path, mode_t mode)
{
    // All pairs are checked before anything is opened, so one bad pair leaves the file untouched.
    for (const auto& [key, value] : keysAndValues) {
        if (!ValidNames(section, key, value)) {
            errno = EINVAL;
            return false;
        }
    }
    // The lock is on the folder because the rename puts a new file under the name, and a lock on
    // the old file would not stop a writer opening the new one. It goes when dirFd closes on
    // return.
    const QString folder = QFileInfo(path).absolutePath();
    const CFileDescriptor dirFd = OpenDescriptor(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (!dirFd.IsOpen())
        return false;
    // Several writers (threads or processes) must not lose each other's keys between read and rename.
    if (::flock(dirFd.Get(), LOCK_EX) != 0)
        return false;
    QByteArray bytes;
    // A missing file reads as empty and is created below. Any other failure must end here, or the
    // replacement would wipe out the entries that could not be read.
    if (!ReadFileBytes(path, bytes))
        return false;
    ProfileText text = Decode(bytes);
    // Applied in order to the same lines, so each pair sees the changes of those before it.
    for (const auto& [key, value] : keysAndValues)
        SetEntry(text.lines, section, key, value);
    // Under the folder's lock no writer of the file is between its temp write and its rename.
    CAtomicFileWriter::RemoveStaleTempFiles(path, std::chrono::seconds(0));
    if (const int err = CAtomicFileWriter::Replace(path, Encode(text), CAtomicFileWriter::Mode::Exactly(mode));
        err != 0) {
        errno = err;
        return false;
    }
    return true;
}
