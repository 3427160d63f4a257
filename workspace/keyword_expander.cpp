/*
 * Copies a text file while replacing the value behind each keyword, such as "$Revision:", up to
 * the next '$', and then puts the copy in the file's place; it can also just tell whether a file
 * holds such a keyword. Both jobs run through RunKeywordLoop, which scans only when it is given no
 * output. DetectTextEncoding must run before it, as the keyword bytes, the window length and the
 * '$' search depend on its result. A match leaves its id, length and expansion in members, and
 * these are written once the closing '$' is found.
 */
#include "workspace/keyword_expander.h"

#include "foundation/client_temp_entries.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "platform/byte_order_mark.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

constexpr MarkedEncodings<int> kMarkedEncodings {CKeywordExpander::EncodingUtf8,
    CKeywordExpander::EncodingUtf16LE, CKeywordExpander::EncodingUtf16BE, CKeywordExpander::EncodingAnsi};

enum KeywordId {
    Archive,
    Author,
    Header,
    History,
    Log,
    Logfile,
    Workfile,
    Revision,
    UtcDate,
    UtcModtime,
    NoKeywords,
};

struct KeywordName
{
    const char* text;
    KeywordId id;
};

// The colon is part of each text, so "$Log:" does not match "$Logfile:" and the order of the
// entries does not matter. The longest texts have 12 characters, which is the window length
// DetectTextEncoding sets for one-byte units; a longer keyword would need a longer window.
constexpr KeywordName kKeywords[] = {
    {"$Archive:", Archive},
    {"$Author:", Author},
    {"$Header:", Header},
    {"$History:", History},
    {"$Log:", Log},
    {"$Logfile:", Logfile},
    {"$Workfile:", Workfile},
    {"$Revision:", Revision},
    {"$UTCDate:", UtcDate},
    {"$UTCModtime:", UtcModtime},
    {"$NoKeywords:", NoKeywords},
};

constexpr int64_t kOutputFlushSize = 0x80000;

// Two digits for numbers below 10, as the history block writes them.
QString TwoDigits(int value)
{
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

// Counts in units of 100 ns, 10000 to the millisecond. Values with the top bit set are refused, as
// they would turn negative in the signed arithmetic below; so are dates after the year 9999.
bool FileTimeToUtc(uint64_t fileTime, QDateTime& out)
{
    if (fileTime >= 0x8000000000000000ULL)
        return false;
    const int64_t sinceEpoch = static_cast<int64_t>(fileTime) - static_cast<int64_t>(kUnixEpochAsFileTime);
    // Floor division, so that times before 1970 keep their seconds.
    int64_t msecs = sinceEpoch / 10000;
    // Division rounds toward zero: for -1 it gives 0, which would read as 1970-01-01 00:00:00. The
    // remainder of -1 takes it down to -1 ms, which is 23:59:59 of the day before.
    if (sinceEpoch % 10000 < 0)
        --msecs;
    out = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    return out.isValid() && out.date().year() <= 9999;
}

QString VersionText(uint64_t version)
{
    return QString::number(static_cast<qint64>(version));
}

} // namespace

// Collects the copy's bytes and writes them to the temp file in large pieces.
class CKeywordExpander::COutput
{
public:
    explicit COutput(CLocalFile& file)
        : m_file(file)
    {
        m_buffer.reserve(kOutputFlushSize);
    }

    void Append(const uint8_t* bytes, int64_t count)
    {
        if (count <= 0)
            return;
        // What is buffered goes out first, so that the bytes keep their order when a large piece
        // is written directly. Smaller pieces then fit into the reserved room, and the buffer does
        // not grow beyond it.
        if (static_cast<int64_t>(m_buffer.size()) + count > kOutputFlushSize) {
            Flush();
            if (count >= kOutputFlushSize) {
                m_file.Write(bytes, count);
                return;
            }
        }
        m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    }
    void Append(const QByteArray& bytes)
    {
        Append(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    }
    // Needed after the last Append, since no destructor writes what is still buffered.
    void Flush()
    {
        if (!m_buffer.empty())
            m_file.Write(m_buffer.data(), static_cast<int64_t>(m_buffer.size()));
        m_buffer.clear();
    }

private:
    CLocalFile& m_file;
    std::vector<uint8_t> m_buffer;
};

CKeywordExpander::CKeywordExpander() = default;

CKeywordExpander::~CKeywordExpander() = default;

// --- derived values

QString CKeywordExpander::StripLeadingDollars(const QString& text)
{
    // "$/Proj/a.c" becomes "/Proj/a.c". A '$' left in a value would be taken for the closing one
    // at the next expansion, and the rest of the old value would stay behind as text.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'$')
        ++i;
    return text.mid(i);
}

QString CKeywordExpander::GetItemName(const QString& repositoryPath)
{
    // Without a '/', lastIndexOf gives -1 and the whole path is the name. A path that ends in '/'
    // has no name and gives "$/".
    const QString name = repositoryPath.mid(repositoryPath.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? QStringLiteral("$/") : name;
}

QString CKeywordExpander::GetParentProject(const QString& repositoryPath)
{
    const qsizetype slash = repositoryPath.lastIndexOf(u'/');
    // "$/Proj/a.c" gives "$/Proj" and in the end "/Proj". For "$/a.c" only "$" is left of the
    // slash; it is made "$/" so that the result is "/" and not empty.
    QString project = slash < 0 ? QStringLiteral("$/") : repositoryPath.left(slash);
    if (project == QLatin1String("$"))
        project = QStringLiteral("$/");
    return StripLeadingDollars(project);
}

QString CKeywordExpander::FormatFileTime(uint64_t fileTime)
{
    QDateTime utc;
    if (!FileTimeToUtc(fileTime, utc))
        return QStringLiteral("Invalid DateTime");
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString CKeywordExpander::SplitLocalPath(const QString& localPath)
{
    return localPath.mid(localPath.lastIndexOf(u'/') + 1);
}

// --- encoding

void CKeywordExpander::DetectTextEncoding(CLocalFile& file)
{
    const ByteOrderMark mark = file.ReadByteOrderMark();
    m_markLength = ByteOrderMarkLength(mark);
    if (mark != ByteOrderMark::None)
        m_encoding = kMarkedEncodings.Of(mark);
    // Two-byte units need twice the room to hold a keyword.
    m_windowLength = m_markLength == 2 ? 24 : 12;
}

QByteArray CKeywordExpander::EncodeText(const QString& text) const
{
    // The local 8-bit code page is UTF-8 here, so no character is lost on the way.
    switch (m_encoding) {
    case EncodingUtf16LE:
    case EncodingUtf16BE: {
        // Writes each UTF-16 unit as two bytes, so a surrogate pair stays two units. '$' becomes
        // 24 00 in LE and 00 24 in BE.
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        char* out = bytes.data();
        const bool little = m_encoding == EncodingUtf16LE;
        for (const QChar c : text) {
            const uint16_t unit = c.unicode();
            *out++ = static_cast<char>(little ? unit & 0xFF : unit >> 8);
            *out++ = static_cast<char>(little ? unit >> 8 : unit & 0xFF);
        }
        return bytes;
    }
    default:
        return text.toUtf8();
    }
}

void CKeywordExpander::WriteByteOrderMark(COutput& out) const
{
    out.Append(ByteOrderMarkBytes(kMarkedEncodings.MarkOf(m_encoding)));
}

// --- line ends

bool CKeywordExpander::DetectLineEndings(const QString& path, int& code)
{
    // Stays in force for a file without any line end.
    code = LineEndCrLf;
    CLocalFile file;
    OpenLocalFile(path, CLocalFile::modeRead | CLocalFile::shareDenyNone, file);
    const int64_t step = (m_encoding == EncodingUtf16LE || m_encoding == EncodingUtf16BE) ? 2 : 1;
    // A block carries step extra bytes, so that the follower of a CR at its end is seen too.
    std::vector<uint8_t> block(static_cast<size_t>(kBlockSize + step));
    try {
        int64_t start = 0;
        for (;;) {
            // The read before went up to step bytes beyond its block, so the position is set back
            // to the block's start.
            file.Seek(start, CLocalFile::begin);
            const int64_t read = file.Read(block.data(), kBlockSize + step);
            const int64_t inBlock = std::min<int64_t>(read, kBlockSize);
            if (inBlock <= 0)
                break;
            // CR is looked for before LF: a CR LF holds both bytes, and a search for LF first
            // would report it as LF.
            const auto* cr = static_cast<const uint8_t*>(std::memchr(block.data(), 0x0D, inBlock));
            if (cr) {
                // The same byte of the next code unit. In UTF-16LE, 0D 00 0A 00 has the CR at 0
                // and its follower at 2; at the end of the file the follower lies beyond what was
                // read, and the CR counts as a lone one.
                const int64_t follower = (cr - block.data()) + step;
                code = (follower < read && block[follower] == 0x0A) ? LineEndCrLf : LineEndCr;
                break;
            }
            if (std::memchr(block.data(), 0x0A, inBlock)) {
                code = LineEndLf;
                break;
            }
            start += inBlock;
        }
    } catch (...) {
        file.Close();
        throw;
    }
    file.Close();
    return true;
}

// Looks the line end up once per file and only when a history or log block needs it; m_lineEnd 0
// means not looked up yet. The search opens the file by itself, so the position of the source
// being copied is not disturbed.
QString CKeywordExpander::LineEndText()
{
    if (m_lineEnd == 0)
        DetectLineEndings(m_filePath, m_lineEnd);
    switch (m_lineEnd) {
    case LineEndLf:
        return QStringLiteral("\n");
    case LineEndCr:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\r\n");
    }
}

// --- keywords and their values

void CKeywordExpander::PrepareKeywords()
{
    // The encoded texts are kept until the encoding changes, so a file with many '$' does not have
    // them made anew at each one.
    if (m_keywordsEncoding == m_encoding)
        return;
    m_keywords.clear();
    for (const KeywordName& keyword : kKeywords)
        m_keywords.push_back({EncodeText(QString::fromLatin1(keyword.text)), keyword.id});
    m_keywordsEncoding = m_encoding;
}

// Expects m_window to start at a '$'. m_matchedLength is in bytes: "$Log:" counts 5 in a byte file
// and 10 in UTF-16. Without a match the id and length of an earlier one stay as they are.
bool CKeywordExpander::MatchKeyword()
{
    PrepareKeywords();
    for (const CEncodedKeyword& keyword : m_keywords) {
        if (m_window.startsWith(keyword.bytes)) {
            m_matchedLength = static_cast<int>(keyword.bytes.size());
            m_matchedId = keyword.id;
            return true;
        }
    }
    return false;
}

// The expansion is built as soon as the keyword is seen, but the loop writes it only when a
// closing '$' follows. The same holds for m_noKeywords, which takes effect at that '$'.
bool CKeywordExpander::BuildExpansion(const KeywordValues& values)
{
    if (!MatchKeyword())
        return false;
    if (m_matchedId == NoKeywords)
        m_noKeywords = 1;
    m_expansion = ExpansionFor(m_matchedId, values);
    return true;
}

// Each value brings its own closing '$', because the loop drops the old one together with the old
// value.
QString CKeywordExpander::ExpansionFor(int keywordId, const KeywordValues& values)
{
    const QString path = StripLeadingDollars(values.repositoryPath);
    switch (keywordId) {
    case Archive:
    case Logfile:
        return QStringLiteral(" %1 $").arg(path);
    case Author:
        return QStringLiteral(" %1 $").arg(values.user);
    case Header:
        // The four values are passed in one arg call, which fills the places in a single pass;
        // with chained calls, a "%2" within the path would be replaced as well.
        return QStringLiteral(" %1 %2 %3 %4 $")
            .arg(path, VersionText(values.version), FormatFileTime(values.date), values.user);
    case History:
        return HistoryBlock(values);
    case Log:
        return LogBlock(values);
    case Workfile:
        return QStringLiteral(" %1 $").arg(GetItemName(values.repositoryPath));
    case Revision:
        return QStringLiteral(" %1 $").arg(VersionText(values.version));
    case UtcDate:
        return QStringLiteral(" %1 $").arg(FormatFileTime(values.date));
    case UtcModtime:
        return QStringLiteral(" %1 $").arg(FormatFileTime(values.modificationTime));
    default:
        return QStringLiteral(" $");
    }
}

namespace {

// Looks at the last two characters of the path in either case, so "Form.VB" gets the single quote.
QString CommentLeader(const QString& repositoryPath)
{
    return repositoryPath.right(2).compare(QLatin1String("vb"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("'")
        : QStringLiteral("//");
}

} // namespace

QString CKeywordExpander::CommentLines(
    const QString& comment, const QString& lineEnd, const QString& leader) const
{
    if (comment.isEmpty())
        return QString();
    // The comment's own line ends (a dialog gives LF) become the file's, so that every comment
    // line carries the leader.
    QString body = comment;
    // The order matters: with lone CRs replaced first, a CR LF would become two LFs and give an
    // empty line between.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(u'\r', u'\n');
    body.replace(QLatin1String("\n"), lineEnd + leader);
    // With LF and "//", the comment "a\nb" gives " \n// * a\n//b \n//". The leader at the end
    // keeps whatever followed the old closing '$' on its line inside a comment.
    return QStringLiteral(" ") + lineEnd + leader + QStringLiteral(" * ") + body + QStringLiteral(" ")
        + lineEnd + leader;
}

QString CKeywordExpander::HistoryBlock(const KeywordValues& values)
{
    const QString lineEnd = LineEndText();
    const QString leader = CommentLeader(values.repositoryPath);
    const QString versionText = VersionText(values.version);
    const bool cr = lineEnd == QLatin1String("\r");
    // The star beside "Version" that moves from one run to the other for CR files leaves the total
    // at 39.
    const QString starRun1(cr ? 20 : 19, u'*');
    const QString starRun2 = QString(cr ? 19 : 20, u'*') + lineEnd;

    QString day;
    QString time;
    QDateTime utc;
    if (FileTimeToUtc(values.date, utc)) {
        const QDate d = utc.date();
        const QTime t = utc.time();
        day = TwoDigits(d.year()) + u'-' + TwoDigits(d.month()) + u'-' + TwoDigits(d.day());
        time = TwoDigits(t.hour()) + u':' + TwoDigits(t.minute()) + u':' + TwoDigits(t.second());
    } else {
        day = time = QStringLiteral("Invalid DateTime");
    }
    const bool created = versionText.compare(QLatin1String("1"), Qt::CaseInsensitive) == 0;

    // The closing '$' stands on the first line, so the lines after it are plain text to the next
    // expansion. That one replaces only the part up to the '$' and puts its own block in front of
    // the older ones, and the history grows from the top.
    QString block = u' ' + GetItemName(values.repositoryPath) + QStringLiteral(" $") + lineEnd + leader
        + starRun1 + QStringLiteral("Version ") + versionText + starRun2 + leader + QStringLiteral(" * User:")
        + values.user + QStringLiteral(" Date:") + day + QStringLiteral(" Time:") + time + lineEnd + leader
        + (created ? QStringLiteral(" * Created in:") : QStringLiteral(" * Updated in:"))
        + GetParentProject(values.repositoryPath);
    return block + CommentLines(values.comment, lineEnd, leader);
}

QString CKeywordExpander::LogBlock(const KeywordValues& values)
{
    const QString lineEnd = LineEndText();
    const QString leader = CommentLeader(values.repositoryPath);
    // Closes the value on the first line like the history block, so earlier log entries stay below
    // the new one.
    QString block = u' ' + StripLeadingDollars(values.repositoryPath) + QStringLiteral(" $") + lineEnd
        + leader + QString(48, u'*') + lineEnd + leader + QStringLiteral(" * ") + VersionText(values.version)
        + u' ' + FormatFileTime(values.date) + u' ' + values.user;
    return block + CommentLines(values.comment, lineEnd, leader);
}

void CKeywordExpander::WriteExpansion(COutput& out)
{
    // The keyword is copied from the window as it stood in the file, already encoded. The loop
    // must not refill m_window between the match and this call.
    out.Append(reinterpret_cast<const uint8_t*>(m_window.constData()), m_matchedLength);
    out.Append(EncodeText(m_expansion));
}

// --- the block loop

int64_t CKeywordExpander::FindDollar(const uint8_t* block, int64_t from, int64_t count) const
{
    if (m_encoding != EncodingUtf16LE && m_encoding != EncodingUtf16BE) {
        const void* hit = std::memchr(block + from, 0x24, static_cast<size_t>(count - from));
        return hit ? static_cast<const uint8_t*>(hit) - block : count;
    }
    // A code unit 0x0024 at an even offset (blocks start at code-unit boundaries).
    const bool little = m_encoding == EncodingUtf16LE;
    int64_t at = from;
    while (at + 1 < count) {
        const void* hit = std::memchr(block + at, 0x24, static_cast<size_t>(count - at));
        if (!hit)
            return count;
        // The hit may be either byte of its unit. U+2426 is stored as 26 24 in LE: the hit is at
        // offset 1, its unit at 0 has the low byte 26, and the search goes on at 2.
        int64_t offset = static_cast<const uint8_t*>(hit) - block;
        const int64_t unit = offset & ~int64_t(1);
        if (unit + 1 < count) {
            const uint8_t low = little ? block[unit] : block[unit + 1];
            const uint8_t high = little ? block[unit + 1] : block[unit];
            if (low == 0x24 && high == 0)
                return unit;
        }
        at = unit + 2;
    }
    return count;
}

bool CKeywordExpander::RunKeywordLoop(CLocalFile& source, COutput* out, const KeywordValues* values)
{
    // Outside a keyword, text is copied up to the next '$'; inside one, it is dropped up to the
    // closing '$'. In "x$Revision: 3 $y" with version 7, the '$' at 1 matches 10 bytes and i
    // becomes 11; the '$' at 14 has "$Revision: 7 $" written, and copying goes on with "y" at 15.
    // Without an output, true is returned at the first closed keyword; with one, the result is
    // false.
    const int64_t unitSize = (m_encoding == EncodingUtf16LE || m_encoding == EncodingUtf16BE) ? 2 : 1;
    const uint64_t length = source.GetLength();
    std::vector<uint8_t> buffer(static_cast<size_t>(kBlockSize));
    uint8_t* block = buffer.data();
    auto put = [out](const uint8_t* bytes, int64_t count) {
        if (out)
            out->Append(bytes, count);
    };
    bool inside = false;
    uint64_t keywordPosition = 0;

    for (;;) {
        const uint64_t blockStart = source.GetPosition();
        const int64_t count = source.Read(block, kBlockSize);
        if (count <= 0)
            break;
        const bool lastBlock = blockStart + static_cast<uint64_t>(count) >= length;
        int64_t i = 0;
        bool reread = false;
        while (i < count && !reread) {
            const int64_t dollar = FindDollar(block, i, count);
            if (inside) {
                if (dollar == count) {
                    i = count; // the old value is dropped, also across blocks
                    break;
                }
                if (!out)
                    return true;
                WriteExpansion(*out);
                m_window.clear();
                inside = false;
                // Steps over the old closing '$', as the expansion has written a new one.
                i = dollar + unitSize;
                // Past a closed "$NoKeywords:" the rest of the file is copied without looking for
                // keywords.
                if (m_noKeywords) {
                    put(block + i, count - i);
                    i = count;
                    std::vector<uint8_t> rest(static_cast<size_t>(kBlockSize));
                    for (int64_t n; (n = source.Read(rest.data(), kBlockSize)) > 0;)
                        put(rest.data(), n);
                    return false;
                }
                continue;
            }
            if (dollar == count) {
                put(block + i, count - i);
                i = count;
                break;
            }
            const int64_t available = count - dollar;
            // With a window of 12 and 100 bytes read, a '$' at 95 has only 5 bytes left, too few
            // to tell a keyword. In the last block there is no more to read. A '$' at 0 is tried
            // with what is there, since reading from it again might bring no more and the loop
            // would not end.
            if (available < m_windowLength && !lastBlock && dollar > 0) {
                // The window crosses the block's end: read the next block from the '$' on.
                put(block + i, dollar - i);
                source.Seek(static_cast<int64_t>(blockStart) + dollar, CLocalFile::begin);
                reread = true;
                break;
            }
            m_window = QByteArray(reinterpret_cast<const char*>(block + dollar),
                static_cast<qsizetype>(std::min<int64_t>(available, m_windowLength)));
            const bool matched = out ? BuildExpansion(*values) : MatchKeyword();
            if (!matched) {
                // Only the '$' itself is passed, so in "$$Log:" the second '$' is still tried as
                // the start of a keyword.
                put(block + i, dollar + unitSize - i);
                i = dollar + unitSize;
                continue;
            }
            put(block + i, dollar - i);
            // Remembered because nothing from here on is written until the closing '$' turns up,
            // and that may be several blocks later.
            keywordPosition = blockStart + static_cast<uint64_t>(dollar);
            i = dollar + m_matchedLength;
            inside = true;
        }
    }
    if (inside && out) {
        // No closing '$': everything from the keyword on stays as it was.
        source.Seek(static_cast<int64_t>(keywordPosition), CLocalFile::begin);
        for (int64_t n; (n = source.Read(block, kBlockSize)) > 0;)
            put(block, n);
    }
    m_window.clear();
    return false;
}

void CKeywordExpander::CopyExpandingBytes(CLocalFile& source, COutput& out, const KeywordValues& values)
{
    RunKeywordLoop(source, &out, &values);
}

void CKeywordExpander::CopyExpandingUtf16LE(CLocalFile& source, COutput& out, const KeywordValues& values)
{
    RunKeywordLoop(source, &out, &values);
}

void CKeywordExpander::CopyExpandingUtf16BE(CLocalFile& source, COutput& out, const KeywordValues& values)
{
    RunKeywordLoop(source, &out, &values);
}

void CKeywordExpander::CopyExpanding(CLocalFile& source, COutput& out, const KeywordValues& values)
{
    // Left set by an earlier file, the flag would stop the expansion after the first keyword of
    // this one.
    m_noKeywords = 0;
    switch (m_encoding) {
    case EncodingUtf16LE:
        CopyExpandingUtf16LE(source, out, values);
        break;
    case EncodingUtf16BE:
        CopyExpandingUtf16BE(source, out, values);
        break;
    default:
        CopyExpandingBytes(source, out, values);
        break;
    }
}

bool CKeywordExpander::ScanBytes(CLocalFile& source)
{
    return RunKeywordLoop(source, nullptr, nullptr);
}

bool CKeywordExpander::ScanUtf16LE(CLocalFile& source)
{
    return RunKeywordLoop(source, nullptr, nullptr);
}

bool CKeywordExpander::ScanUtf16BE(CLocalFile& source)
{
    return RunKeywordLoop(source, nullptr, nullptr);
}

bool CKeywordExpander::ScanFile(CLocalFile& source)
{
    if (source.GetLength() == 0)
        return false;
    switch (m_encoding) {
    case EncodingUtf16LE:
        return ScanUtf16LE(source);
    case EncodingUtf16BE:
        return ScanUtf16BE(source);
    default:
        return ScanBytes(source);
    }
}

// --- entry points

bool CKeywordExpander::HasKeywords(const QString& localPath)
{
    CLocalFile file;
    OpenLocalFile(localPath, CLocalFile::modeRead | CLocalFile::shareDenyNone, file);
    bool found = false;
    try {
        DetectTextEncoding(file);
        found = ScanFile(file);
    } catch (...) {
        file.Close();
        throw;
    }
    file.Close();
    return found;
}

void CKeywordExpander::RewriteFile(CLocalFile& source, const QString& tempPath, const KeywordValues& values)
{
    CLocalFile temp;
    OpenLocalFile(tempPath,
        CLocalFile::modeCreate | CLocalFile::modeCreateNew | CLocalFile::modeReadWrite
            | CLocalFile::typeBinary,
        temp);
    try {
        COutput out(temp);
        // The copy starts behind the source's mark, so the mark has to be written first.
        WriteByteOrderMark(out);
        CopyExpanding(source, out, values);
        // Has to happen before the temp file is closed, or the last buffered bytes would be
        // missing from it.
        out.Flush();
    } catch (...) {
        temp.Close();
        throw;
    }
    // Both files are closed before the move. Until then the original stays in place, as the loop
    // may seek back in it and LineEndText may open it a second time.
    temp.Close();
    source.Close();
    TakeDiskFileMode(m_filePath, tempPath);
    // The temp folder can be on another volume, where a rename is not possible; the flags allow a
    // copy instead and let it replace the existing file.
    MoveLocalFile(tempPath, m_filePath, MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING);
    DeleteLocalFileNoThrow(tempPath);
    FlushMemoryFile(m_filePath);
}

bool CKeywordExpander::ExpandKeywordsInFile(
    const QString& localPath, const QString& tempFolder, const KeywordValues& values)
{
    // Without a usable temp folder the file is left alone and false is returned; errors from the
    // file work are thrown instead.
    if (tempFolder.isEmpty() || !QFileInfo(tempFolder).isDir())
        return false;
    // Both are set before the copy starts, because LineEndText relies on them: it opens
    // m_filePath, and a line end remembered from another file would be used for this one.
    m_filePath = localPath;
    m_lineEnd = 0;
    // The temp folder may be shared: the copy's name carries 64 random bits, so no one can plant a
    // link under it beforehand.
    const QString tempName = ClientTempEntries::MakeWorkFileName(QStringLiteral("keywords"));
    const QString tempPath = tempFolder.endsWith(u'/') ? tempFolder + tempName : tempFolder + u'/' + tempName;

    CLocalFile source;
    try {
        OpenLocalFile(localPath, CLocalFile::modeRead | CLocalFile::shareDenyNone, source);
        DetectTextEncoding(source);
        RewriteFile(source, tempPath, values);
    } catch (...) {
        source.Close();
        DeleteLocalFileNoThrow(tempPath);
        // An exception leaves the loop before it clears the window itself.
        m_window.clear();
        throw;
    }
    return true;
}
