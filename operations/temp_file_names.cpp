#include "foundation/client_temp_entries.h"
#include "foundation/global_functions.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <time.h>

namespace {

// The folder exists (created when missing) and a file can be made in it.
bool IsUsableFolder(const QString& folder)
{
    if (folder.isEmpty() || CGlobalFunctions::CreateDirectoryChain(folder) == 0)
        return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

uint32_t TickCountMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

} // namespace

int COperationClient::MakeTempFileName(const QString& stem, int a, int b, QString& path, QString& message)
{
    const QString folder = GetTempFolder();
    if (!IsUsableFolder(folder)) {
        message = OperationText::TempFolderUnavailable();
        return OperationResult::TempFolderUnavailable;
    }
    const QString namePart = stem.mid(stem.lastIndexOf(QLatin1Char('/')) + 1);
    const QString time = QTime::currentTime().toString(QStringLiteral("HHmmss"));
    // 64 random bits where the process and thread ids were: in a temp folder shared with others, no
    // one can plant a link under the name the next file will have.
    const quint64 unique = QRandomGenerator::system()->generate64();
    const QString fileName = QStringLiteral("^_^~_~0918_%1%2%3%4%5%6")
                                 .arg(time)
                                 .arg(unique, 16, 16, QLatin1Char('0'))
                                 .arg(a)
                                 .arg(b)
                                 .arg(static_cast<int32_t>(TickCountMilliseconds()))
                                 .arg(namePart);
    path = folder.endsWith(QLatin1Char('/')) ? folder + fileName : folder + QLatin1Char('/') + fileName;
    if (path.size() > kMaxLocalPath) {
        message = OperationText::LocalItemNameTooLong(path);
        return OperationResult::LocalPathTooLong;
    }
    ClientTempEntries::RemoveEntry(path);
    message = OperationText::Completed();
    return 0;
}
