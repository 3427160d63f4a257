// The keyword steps of the add and check-in requests: the scan of an unchanged file and the
// expansion of an accepted file with the values of its new version.
#include "foundation/local_file_ops.h"
#include "operations/operation_client.h"
#include "workspace/keyword_expander.h"

bool COperationClient::LocalFileHasKeywords(const QString& localPath)
{
    return CKeywordExpander().HasKeywords(localPath);
}

void COperationClient::ExpandKeywordsOfSentFile(const QString& localPath, const QString& serverPath,
    const QString& userName, uint64_t fileTime, uint64_t date, uint64_t version, const QString& comment)
{
    // The rewrite must not look like a change of the file: its time is put back afterwards.
    const uint64_t lastWrite = ::GetLocalFileTime(localPath);
    const KeywordValues values {serverPath, userName, fileTime, date, version, comment};
    CKeywordExpander().ExpandKeywordsInFile(localPath, GetTempFolder(), values);
    FlushMemoryFile(localPath);
    ::SetLocalFileTime(localPath, lastWrite);
}
