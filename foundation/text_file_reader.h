#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// Reads a local text file line by line through one read-only memory mapping of the whole file.
// Byte-order marks of UTF-16LE, UTF-16BE and UTF-8 are recognised; text without one is read in the
// "ANSI" code page, which here is UTF-8, with Windows-1252 for files that are not valid UTF-8.
// Failures are not thrown: the name of the failing call and its errno go into an error record.

namespace TextEncoding {
inline constexpr int Ansi = 0;
inline constexpr int Utf16LE = 1;
inline constexpr int Utf16BE = 2;
inline constexpr int Utf8 = 3;
} // namespace TextEncoding

namespace CodePage {
inline constexpr int Windows1252 = 1252;
inline constexpr int Utf8 = 65001;
} // namespace CodePage

// The system's "ANSI" code page: UTF-8. Text read in it that is not valid UTF-8 falls back to
// Windows-1252 for the whole file.
int GetAnsiCodePage();

struct CTextFileError
{
    QString operation;
    int code = 0;
    QString message;
};

struct CLineEndingCounts
{
    int loneCr = 0;
    int lf = 0;
    int crLf = 0;
    int nulChars = 0;
    int beyondBmp = 0; // characters above U+FFFF
};

class CTextFileBase
{
public:
    CTextFileBase();
    virtual ~CTextFileBase() = default;
    CTextFileBase(const CTextFileBase&) = delete;
    CTextFileBase& operator=(const CTextFileBase&) = delete;

    virtual bool OpenForRead(const QString& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // True when a byte-order mark was found.
    virtual bool DetectEncoding() = 0;
    // Reads one line and its own terminator ("\n", "\r\n", "\r" or empty). False when no data was
    // left; the line may still hold text (the last line of an ANSI file without a final line end).
    virtual bool ReadLine(QString& line, QString& terminator) = 0;
    virtual bool ReadLineText(QString& line) = 0;
    // Bytes from the start of the file (byte-order mark included) to the next byte to read.
    virtual int64_t GetPosition() const = 0;

    QString GetFilePath() const { return m_path; }
    const CTextFileError& GetErrorInfo() const { return m_error; }
    int GetEncoding() const { return m_encoding; }
    void SetEncoding(int encoding);
    int GetCodePage() const { return m_codePage; }
    void SetCodePage(int codePage) { m_codePage = codePage; }
    int GetLineCount() const { return m_lineCount; }
    const CLineEndingCounts& GetLineEndingCounts() const { return m_counts; }
    uint64_t GetSize() const { return m_size; }

    // Reads the file's size, from fd when it is not -1, else by opening the path.
    bool RefreshStatus(int fd);
    void SetError(const QString& operation, int code);
    void SetErrorMessage(const QString& message);

protected:
    void Reset();

    int m_statusState = 0;
    uint64_t m_size = 0;
    QString m_path;
    QString m_givenPath;
    int m_lineCount = -1;
    CTextFileError m_error;
    bool m_encodingDetected = false;
    int m_encoding = TextEncoding::Ansi;
    int m_unitWidth = 1;
    int m_codePage = 0;
    CLineEndingCounts m_counts;
};

class CCusMemFile : public CTextFileBase
{
public:
    CCusMemFile();
    ~CCusMemFile() override;

    bool OpenForRead(const QString& path) override;
    bool OpenForWrite(const QString& path);
    void Close() override;
    bool IsOpen() const override { return m_lineCount >= 0; }
    bool DetectEncoding() override;
    bool ReadLine(QString& line, QString& terminator) override;
    bool ReadLineText(QString& line) override;
    // Whether DecodeRest can read the rest of the file: ANSI text in the UTF-8 or Windows-1252 code page.
    bool CanDecodeRest() const;
    // The bytes from the cursor to the end of the file: the most UTF-16 units DecodeRest writes.
    uint64_t GetRemainingBytes() const;
    // Those bytes themselves, valid while the file stays open.
    QByteArrayView GetRemainingData() const;
    // Decodes the rest of the file into out (room for GetRemainingBytes() units) and moves to the end:
    // the text ReadLine would give line by line, joined with the terminators, NUL characters included.
    // Leaves the line and line-end counts to the caller, who splits the text. Returns the units written.
    // Only where CanDecodeRest.
    qsizetype DecodeRest(QChar* out);
    int64_t GetPosition() const override;
    bool RefreshSize();

private:
    bool Open(const QString& path, bool writable);
    bool OpenMapped(const QString& path, bool writable);
    bool ReadUtf16LELine(QString& line, QString& terminator);
    bool ReadAnsiLine(QString& line, QString& terminator);
    bool ReadDecodedLine(QString& line, QString& terminator);
    // Decodes the character at the cursor and moves past it; std::nullopt at a truncated sequence.
    std::optional<uint32_t> NextCodePoint();
    bool UnitRemains() const;
    // Whether the ANSI text is valid UTF-8, decided on the first question for the whole file.
    bool AnsiIsUtf8();
    QString DecodeAnsi(const char* data, qsizetype size);
    void CountTerminator(char16_t first, bool followedByLf, QString& terminator);

    int m_fd = -1;
    const uint8_t* m_view = nullptr;
    size_t m_mappedSize = 0;
    const uint8_t* m_dataStart = nullptr;
    const uint8_t* m_cursor = nullptr;
    std::optional<bool> m_ansiIsUtf8; // decided once per file, on the first ANSI read
};

// A string of one UTF-16 unit; empty for 0.
QString CharToString(char16_t unit);

// The code point of a UTF-8 sequence of one to four bytes; continuation bytes are not checked.
uint32_t DecodeUtf8(const uint8_t* bytes);

// Strict UTF-8 check: no overlong forms, surrogates or values above U+10FFFF.
bool IsValidUtf8(const uint8_t* data, size_t size);
