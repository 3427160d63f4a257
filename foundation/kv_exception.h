#pragma once

#include <QString>

#include <cstdint>
#include <exception>

// The program's exception for local file, archive and delta failures: a user-facing text and a code
// (1 general, 2 no memory, 901-915 file errors, 303/304 zip failures). Thrown by value, caught by
// const reference near where it arises and turned into a result code and a status text.
class CKVException : public std::exception
{
public:
    CKVException(QString message, int code);

    QString GetErrorMessage() const { return m_message; }
    int Code() const { return m_code; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_code;
};

// Local file-error codes.
namespace FileError {
inline constexpr int General = 1;
inline constexpr int NoMemory = 2;
inline constexpr int FileNotFound = 901;
inline constexpr int PathNotFound = 902;
inline constexpr int TooManyOpenFiles = 903;
inline constexpr int AccessDenied = 904;
inline constexpr int InvalidHandle = 905;
inline constexpr int RemoveCurrentDir = 906;
inline constexpr int DirectoryFull = 907;
inline constexpr int BadSeek = 908;
inline constexpr int HardIo = 909;
inline constexpr int SharingViolation = 910;
inline constexpr int LockViolation = 911;
inline constexpr int DiskFull = 912;
inline constexpr int EndOfFile = 913;
inline constexpr int PrivilegeNotHeld = 914;
inline constexpr int FileExists = 915;
} // namespace FileError

// The fixed text of a code; "General error" for any code without one.
QString GetFileErrorText(int code);

// "<text of code> File: <path>", or the text alone when path is empty.
QString FormatFileErrorMessage(int code, const QString& path);

// Throws CKVException(code, message built from path); does nothing when code is 0.
void ThrowFileError(int code, const QString& path = QString());

// Maps an errno value to a file-error code (0 for 0). ENOENT gives 901 when the parent folder of
// path exists and 902 otherwise.
int MapErrnoToFileError(int errnum, const QString& path = QString());

// Maps errnum and throws; returns 0 without throwing when it maps to 0. A value that maps to 1
// throws code 1 with the system's text for errnum (strerror), followed by " File: <path>". EROFS
// throws 904 with a text that says the folder is read-only.
int ThrowErrnoFileError(int errnum, const QString& path = QString());

// The current time as 100 ns intervals since 1601-01-01 UTC.
uint64_t GetCurrentFileTime();

// Makes a read-only file (one without write permission bits) writable for its owner; a file that
// is not read-only, and a path that does not exist, are left alone. A failing change throws 904
// with the path.
void ClearReadOnly(const QString& path);

// The same; *exists is set to whether the path exists.
void ClearReadOnlyIfExists(const QString& path, bool* exists);
