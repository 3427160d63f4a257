#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class CLocalFile;

// What the add and check-in requests hand in for one file.
struct KeywordValues
{
    QString repositoryPath; // "$/..." path of the item
    QString user;
    uint64_t modificationTime = 0; // FileTime: the local file's last-write time
    uint64_t date = 0; // FileTime: the date of the operation
    uint64_t version = 0; // the version the file gets (1 for an added file)
    QString comment;
};

// Finds and expands source-control keywords ("$Revision:", "$History:", ...) in a text file. The
// file's byte-order mark decides the encoding (UTF-8, UTF-16 either order, otherwise 8-bit text);
// keywords and values are written in that encoding and the mark is kept. Made for one file.
class CKeywordExpander
{
public:
    enum Encoding { EncodingAnsi = -1, EncodingUtf8 = 0, EncodingUtf16LE = 1, EncodingUtf16BE = 2 };
    enum LineEnd { LineEndCrLf = 1, LineEndLf = 2, LineEndCr = 3 };

    static constexpr int64_t kBlockSize = 0x10000;

    CKeywordExpander();
    virtual ~CKeywordExpander();
    CKeywordExpander(const CKeywordExpander&) = delete;
    CKeywordExpander& operator=(const CKeywordExpander&) = delete;

    // True when the file holds a recognised keyword followed by a closing '$'. File-layer errors
    // throw CKVException.
    bool HasKeywords(const QString& localPath);
    // Rewrites the file in place through a temp file in tempFolder; false, doing nothing, when
    // tempFolder is not an existing folder. On an error the temp file is removed, the local file
    // stays as it was and the CKVException passes on.
    bool ExpandKeywordsInFile(
        const QString& localPath, const QString& tempFolder, const KeywordValues& values);

    // Reads the mark at the start of the open file, sets encoding, mark and window lengths and
    // leaves the position behind the mark.
    void DetectTextEncoding(CLocalFile& file);
    // The line end of the file at path (in the encoding detected last): LineEndCrLf, LineEndLf
    // or LineEndCr; LineEndCrLf for a file with none.
    bool DetectLineEndings(const QString& path, int& code);
    // The text in the file's encoding.
    QByteArray EncodeText(const QString& text) const;
    // Tests the window against the keywords; on a match sets the matched length and the expansion.
    bool BuildExpansion(const KeywordValues& values);

    int GetEncoding() const { return m_encoding; }
    int GetMarkLength() const { return m_markLength; }
    int GetWindowLength() const { return m_windowLength; }
    QString GetExpansion() const { return m_expansion; }

    // Derived values of a repository path.
    static QString GetItemName(const QString& repositoryPath);
    static QString GetParentProject(const QString& repositoryPath);
    static QString StripLeadingDollars(const QString& text);
    // "%Y-%m-%d %H:%M:%S" of the FileTime as it is (no time-zone change); "Invalid DateTime" when
    // the time does not convert.
    static QString FormatFileTime(uint64_t fileTime);

private:
    class COutput;
    struct CEncodedKeyword
    {
        QByteArray bytes;
        int id = 0;
    };

    bool MatchKeyword();
    void PrepareKeywords();
    QString ExpansionFor(int keywordId, const KeywordValues& values);
    QString HistoryBlock(const KeywordValues& values);
    QString LogBlock(const KeywordValues& values);
    QString CommentLines(const QString& comment, const QString& lineEnd, const QString& leader) const;
    QString LineEndText();

    void WriteByteOrderMark(COutput& out) const;
    void WriteExpansion(COutput& out);
    void CopyExpanding(CLocalFile& source, COutput& out, const KeywordValues& values);
    void CopyExpandingBytes(CLocalFile& source, COutput& out, const KeywordValues& values);
    void CopyExpandingUtf16LE(CLocalFile& source, COutput& out, const KeywordValues& values);
    void CopyExpandingUtf16BE(CLocalFile& source, COutput& out, const KeywordValues& values);
    bool ScanFile(CLocalFile& source);
    bool ScanBytes(CLocalFile& source);
    bool ScanUtf16LE(CLocalFile& source);
    bool ScanUtf16BE(CLocalFile& source);
    // The block loop shared by the scan (out null) and the copy. Returns true when the scan found
    // a keyword with its closing '$'.
    bool RunKeywordLoop(CLocalFile& source, COutput* out, const KeywordValues* values);
    int64_t FindDollar(const uint8_t* block, int64_t from, int64_t count) const;
    void RewriteFile(CLocalFile& source, const QString& tempPath, const KeywordValues& values);
    static QString SplitLocalPath(const QString& localPath);

    int m_encoding = EncodingAnsi;
    int m_markLength = 0;
    int16_t m_windowLength = 12;
    QByteArray m_window;
    int m_matchedLength = 0;
    int m_matchedId = -1;
    int m_noKeywords = 0;
    QString m_expansion;
    QString m_filePath;
    int m_lineEnd = 0; // 0 until detected
    std::vector<CEncodedKeyword> m_keywords; // in scan order
    int m_keywordsEncoding = -2;
};
