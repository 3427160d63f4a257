#include "operations/working_copy_merge.h"

#include "compare/three_way_merge.h"
#include "foundation/disk_file_replacement.h"
#include "foundation/global_functions.h"
#include "foundation/kv_exception.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"

#include <QFile>

#include <unistd.h>

namespace {

bool ReadWhole(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// A new private file (no link followed, nothing overwritten) holding bytes.
bool WriteNewFile(const QString& path, const QByteArray& bytes)
{
    const int fd = CGlobalFunctions::CreateExclusiveFile(path, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n
            = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    return ::close(fd) == 0 && written == bytes.size();
}

bool ReplaceWorkingCopy(const QString& path, const QByteArray& bytes, QString& error)
{
    try {
        CDiskFileReplacement replacement(path);
        replacement.Write(bytes.constData(), bytes.size());
        replacement.Commit();
    } catch (const CKVException& e) {
        error = OperationText::CannotSaveMergedFile(path) + QStringLiteral(": ") + e.GetErrorMessage();
        return false;
    }
    return true;
}

} // namespace

CWorkingCopyMerge::CWorkingCopyMerge(COperationClient& client, const QString& program)
    : m_client(client)
    , m_program(program)
{ }

bool CWorkingCopyMerge::Merge(const Files& files, bool confirmUnchanged, QString& error)
{
    QByteArray base;
    QByteArray theirs;
    QByteArray yours;
    if (!ReadWhole(files.base, base) || !ReadWhole(files.theirs, theirs)
        || !ReadWhole(files.workingCopy, yours)) {
        error = OperationText::FailedToMerge();
        return false;
    }
    if (OpensProgramOnlyOnConflict()) {
        QByteArray merged;
        switch (MergeThreeWayText(base, theirs, yours, merged, &m_client)) {
        case EThreeWayMerge::Clean:
            // Theirs may hold nothing that yours lacks: the copy is then the merge already.
            return merged == yours || ReplaceWorkingCopy(files.workingCopy, merged, error);
        case EThreeWayMerge::Failed:
            if (m_client.IsCanceled()) {
                error = OperationText::Canceled();
                return false;
            }
            break; // out of memory: the program may still manage
        case EThreeWayMerge::Conflict:
        case EThreeWayMerge::NotText:
            break;
        }
    }
    return MergeWithProgram(files, yours, confirmUnchanged, error);
}

bool CWorkingCopyMerge::OpensProgramOnlyOnConflict() const
{
    CClientOptions options;
    QString status;
    m_client.LoadToolOptions(options, status);
    return options.GetVisualMergeMode() == ClientOption::VisualMergeOnConflict;
}

bool CWorkingCopyMerge::MergeWithProgram(
    const Files& files, const QByteArray& yours, bool confirmUnchanged, QString& error)
{
    if (!WriteNewFile(files.resultCopy, yours)) {
        COperationClient::ForceDeleteFile(files.resultCopy);
        error = OperationText::CannotSaveMergedFile(files.workingCopy);
        return false;
    }
    QByteArray result;
    bool merged = m_client.MergeFileWithTool(m_program, files.base, files.theirs, files.workingCopy,
                      files.resultCopy, files.theirsLabel,
                      files.yoursLabel.isEmpty() ? files.workingCopy : files.yoursLabel, error, true)
        != 0;
    if (merged && !ReadWhole(files.resultCopy, result)) {
        error = OperationText::CannotSaveMergedFile(files.workingCopy);
        merged = false;
    }
    COperationClient::ForceDeleteFile(files.resultCopy);
    if (!merged)
        return false;
    if (result != yours)
        return ReplaceWorkingCopy(files.workingCopy, result, error);
    // A program closed without merging leaves the copy as it was: only the user can tell that
    // nothing needed changing.
    if (confirmUnchanged
        && m_client.AskMergeCompleted(OperationText::MergeCompletedQuestion(files.workingCopy))
            != Answer::Yes) {
        error = OperationText::MergeNotCompleted(files.workingCopy);
        return false;
    }
    return true;
}
