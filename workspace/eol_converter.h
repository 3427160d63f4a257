#pragma once

#include <QString>

#include <cstdint>

class CLocalFile;

// Rewrites the line ends of a text file (CR LF, a lone CR, a lone LF) to one style, leaving every other
// byte as it was. The file's encoding is told by its byte-order mark: UTF-16 files are worked on per
// code unit, so that 0x0D and 0x0A bytes inside other characters are not taken for line ends; UTF-8 and
// unmarked files per byte. The converted file keeps its encoding and mark.
//
// The result goes to a temp file beside the target, which then replaces the target by a rename: a
// conversion that fails leaves the target as it was (the original file, when converting in place).
// All file access goes through the file layer, so a memory-resident file is converted in memory.
class CEolConverter
{
public:
    // The style the transfer step passes, from the option "EOL".
    enum Mode {
        ModeCopy = 0, // copy without conversion
        ModeCrLf = 1,
        ModeLf = 2,
        ModeCr = 3,
    };
    enum Encoding {
        EncodingNone = 0, // unmarked: the ANSI code page, or UTF-8 without a mark
        EncodingUtf16LE = 1,
        EncodingUtf16BE = 2,
        EncodingUtf8 = 3,
    };
    // Files are read and written in blocks of this size.
    static constexpr int64_t BlockSize = 0x80000;

    // tempFolder: kept for the callers' interface; the temp file is made beside the target so that
    // replacing the target is a rename within one folder.
    explicit CEolConverter(const QString& tempFolder);
    virtual ~CEolConverter();

    // Converts sourcePath into targetPath (which may be the same file). A mode outside 0..3 does
    // nothing; mode 0 copies. Throws CKVException on a file error, after removing the temp file.
    void Convert(const QString& sourcePath, const QString& targetPath, int mode);
    // Convert reads a source the file layer does not hold in memory from disk and writes its temp
    // file on disk: no whole copy is made in memory. Off by default.
    void SetFilesOnDisk(bool onDisk) { m_filesOnDisk = onDisk; }

    // Sets encoding and mark length from the file's first bytes and moves the position behind the mark.
    void DetectEncoding(CLocalFile& source);
    // Writes the mark of the detected encoding (nothing for EncodingNone).
    void WriteByteOrderMark(CLocalFile& target);

    // The conversion loops, from the source's position to its end (modes 1 to 3).
    void ConvertBytes(CLocalFile& source, CLocalFile& target, int mode);
    void ConvertUtf16LE(CLocalFile& source, CLocalFile& target, int mode);
    void ConvertUtf16BE(CLocalFile& source, CLocalFile& target, int mode);

    int GetEncoding() const { return m_encoding; }
    int GetMarkLength() const { return m_markLength; }

private:
    void ConvertToTemp(const QString& sourcePath, const QString& tempPath, int mode);

    QString m_tempFolder;
    bool m_filesOnDisk = false;
    int m_encoding = EncodingNone;
    int m_markLength = 0;
};
