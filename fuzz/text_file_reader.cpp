// Writes arbitrary bytes to a temp file and reads it back line by line through the text file
// reader, as it reads files from the working folder: every input must end in lines or an error
// record, never a crash, a read outside the mapping or a loop. Byte 0 picks the code page an
// unmarked file is read in; the rest is the file.
#include "foundation/text_file_reader.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One file per process, removed when the process ends.
struct ScratchFile
{
    QString path = QDir::tempPath() + QStringLiteral("/keystead_fuzz_text_%1.txt").arg(::getpid());
    ~ScratchFile() { QFile::remove(path); }
};

const QString& TempFile()
{
    static const ScratchFile file;
    return file.path;
}

bool WriteFile(const QString& path, const uint8_t* data, size_t size)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (size > 0 && ok) {
        const ssize_t n = ::write(fd, data, size);
        ok = n > 0;
        if (ok) {
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    if (!WriteFile(TempFile(), data + 1, size - 1))
        return 0;
    CCusMemFile file;
    if (data[0] & 1)
        file.SetCodePage(CodePage::Windows1252);
    if (!file.OpenForRead(TempFile()))
        return 0;
    file.DetectEncoding();
    QString line;
    QString terminator;
    // Every line but the last takes at least one byte of the file.
    const size_t limit = size + 2;
    size_t lines = 0;
    int64_t last = file.GetPosition();
    while (file.ReadLine(line, terminator)) {
        const int64_t position = file.GetPosition();
        if (++lines > limit || position < last || position > static_cast<int64_t>(size - 1))
            std::abort();
        last = position;
    }
    file.Close();
    return 0;
}
