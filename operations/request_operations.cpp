// The operations that each send one request and write its outcome, without a local effect.
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/request_result_line.h"

namespace {
// Id-known flags travel as bools.
bool Known(int idKnown)
{
    // Only 0 counts as unknown; 1, 2 and -1 all become true. The id itself is not looked at, so an
    // itemId of 0 with a nonzero flag still goes to the request as known.
    return idKnown != 0;
}
} // namespace

// Shows the order the methods of this file share: BeginOperation takes the announcing text, the
// CClientSession method of the request runs, and WriteRequestResult writes the outcome.
// BeginOperation has to come first, since its text speaks of work that has not been sent yet.
int COperationClient::Rollback(const QString& path, uint64_t itemId, int idKnown, uint64_t version,
    const QString& comment, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Rollbacking ") + path + QStringLiteral("..."));
    // The request wants a list here that this operation has no parameter to hand back. It is not
    // read after the call and ends with the method, so a caller who needs it would need a new out
    // parameter.
    QStringList dropped;
    const int result = CClientSession::Rollback(
        path, itemId, Known(idKnown), version, comment, dropped, cancelled, message);
    // WriteRequestResult passes the result, cancelled and message through KeepServerSuccess, which
    // may settle on another result than the request gave. That is why its return value goes to the
    // caller and not the local result. A final 0 writes message as a normal line, any other value
    // as an error line.
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetShareLinks(const QString& path, uint64_t itemId, int idKnown, CShareLinkArray& links,
    int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting ") + path + QStringLiteral(" share links..."));
    // The CClientSession qualifier is essential. This method takes the same number of arguments in
    // the same order, and the bool from Known converts to int, so an unqualified call would
    // compile and call this method again without end. The same holds for the other methods here
    // whose parameters match those of their request.
    const int result = CClientSession::GetShareLinks(path, itemId, Known(idKnown), links, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetBranchLinks(const QString& path, uint64_t itemId, int idKnown,
    CBranchLinkArray& links, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting ") + path + QStringLiteral(" branches links..."));
    const int result
        = CClientSession::GetBranchLinks(path, itemId, Known(idKnown), links, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::SaveComment(
    uint64_t versionKey, const QString& comment, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Saving comment..."));
    const int result = CClientSession::SaveComment(versionKey, comment, cancelled, message);
    // Completed() replaces message on the status line only when the final result is 0; message
    // itself still reaches the caller as the request left it. On failure the line shows message,
    // so the reason is not hidden. WriteRequestResult tests successLine with isNull, so leaving
    // the argument out, not passing an empty text, is what selects message.
    return WriteRequestResult(*this, result, cancelled, message, OperationText::Completed());
}

// The out parameters go straight to the request and are neither preset nor checked here. After a
// nonzero result they hold whatever the request left in them, so a caller has to test the result
// before reading them.
int COperationClient::GetFileGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& mergeable,
    uint64_t& version, uint64_t& date, uint64_t& size, QString& comment, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting file general info..."));
    const int result = CClientSession::GetFileGeneralInfo(
        path, itemId, Known(idKnown), mergeable, version, date, size, comment, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

// notFound is handed to the caller as it comes and plays no part in the result or the status line,
// which depend on the request's result alone. A caller therefore has to look at both values before
// using the counts.
int COperationClient::GetProjectGeneralInfo(const QString& path, uint64_t itemId, int idKnown, int& notFound,
    int& subProjects, int& deletedSubProjects, int& files, int& deletedFiles, uint64_t& version,
    uint64_t& date, QString& comment, CShareLinkArray& links, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting project general info..."));
    const int result
        = CClientSession::GetProjectGeneralInfo(path, itemId, Known(idKnown), notFound, subProjects,
            deletedSubProjects, files, deletedFiles, version, date, comment, links, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::SetFileType(
    const QString& path, uint64_t itemId, int idKnown, int mergeable, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Setting file type..."));
    // The request takes a bool, so a mergeable of 2 is sent just like 1; a caller cannot pass a
    // third state through this parameter.
    const int result
        = CClientSession::SetFileType(path, itemId, Known(idKnown), mergeable != 0, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetItemAccessRights(
    const QString& path, uint64_t itemId, int idKnown, int& rights, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting item access rights..."));
    // Both halves start at 0, so one that the request leaves alone adds no bits to the union
    // below.
    int first = 0;
    int second = 0;
    const int result = CClientSession::GetItemAccessRights(
        path, itemId, Known(idKnown), first, second, cancelled, message);
    // The caller gets one mask made of both values: 1 and 4 give 5, and 5 and 4 also give 5,
    // because a bit set in both counts once. When the request fails, rights keeps the value the
    // caller put in, so it must not be read as an answer then.
    if (result == 0)
        rights = first | second;
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetItemLabels(const QString& path, uint64_t itemId, int idKnown,
    CLabelRecordArray& labels, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting all label information of the item ..."));
    const int result
        = CClientSession::GetItemLabels(path, itemId, Known(idKnown), labels, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetItemLabelsEx(const QString& path, uint64_t itemId, int idKnown, int recursive,
    int includeFiles, int includeProjects, CLabelRecordArray& labels, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting all label information of the item ..."));
    // The three switches are reduced to bools in the order of the parameters. Since all of them
    // have the same type on both sides, two exchanged arguments would still compile and quietly
    // change which labels are asked for.
    const int result = CClientSession::GetItemLabelsEx(path, itemId, Known(idKnown), recursive != 0,
        includeFiles != 0, includeProjects != 0, labels, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetProjectItemsByLabel(
    uint64_t projectId, uint64_t labelId, CServerItemInfoArray& items, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting project by label..."));
    // The text before the items is not used; the request sends the label first.
    QString dropped;
    // The ids change places here: this method takes the project first, the request takes the label
    // first. Both are uint64_t, so the compiler would not notice if they were put back in the
    // order of this method's own parameters.
    const int result
        = CClientSession::GetProjectByLabel(labelId, projectId, items, dropped, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

// The batch gets a single status line, decided by the request's result. The rows in items are not
// walked afterwards, so a caller who wants the outcome of one row has to look for it in the array.
int COperationClient::AddItemsToLabel(
    uint64_t labelId, uint64_t projectValue, CLabelAddItemArray& items, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Adding items to label..."));
    const int result = CClientSession::AddItemsToLabel(labelId, projectValue, items, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::DeleteItemsFromLabel(
    uint64_t labelId, CLabelRemoveItemArray& items, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Deleting items from label ...: "));
    const int result = CClientSession::DeleteItemsFromLabel(labelId, items, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::ChangeFileVersionInLabel(
    uint64_t labelId, uint64_t fileId, uint64_t version, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Changing file version in label..."));
    // Three uint64_t values stand side by side, label, file and version, in the same order on both
    // sides. An exchange would compile, so check the order by hand when either signature changes.
    const int result = CClientSession::ChangeFileVersionInLabel(labelId, fileId, version, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::DeleteLabel(uint64_t labelId, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Deleting label ...: "));
    const int result = CClientSession::DeleteLabel(labelId, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::RenameLabel(uint64_t labelId, const QString& newName, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Renaming label..."));
    const int result = CClientSession::RenameLabel(labelId, newName, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetShelvesets(
    const QString& userName, CShelvesetRecordArray& shelvesets, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting shelvesets..."));
    const int result = CClientSession::GetShelvesets(userName, shelvesets, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message, OperationText::Completed());
}

// The id passes through uint32_t before it is widened, so the widening fills with zeros and does
// not copy the sign. An id of -1 becomes 4294967295; a direct cast to uint64_t would give
// 18446744073709551615 and set the high half.
int COperationClient::DeleteShelveset(int32_t shelvesetId, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Deleting shelve ...: "));
    // The wire carries 64 bits; the high half is 0.
    const uint64_t wireId = static_cast<uint32_t>(shelvesetId);
    const int result = CClientSession::DeleteShelveset(wireId, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetChangeSetInfo(
    uint64_t itemId, uint64_t changeSetValue, CChangeSetItemArray& items, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting change set information..."));
    const int result = CClientSession::GetChangeSetInfo(itemId, changeSetValue, items, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetProjectHistory(const QString& path, uint64_t itemId, int idKnown, int recursive,
    const QStringList& users, const QStringList& extensions, const QStringList& substrings, int actionFlags,
    int nonEmptyComments, const QString& commentText, const CHistorySortKeyArray& sortKeys, uint64_t from,
    uint64_t to, CHistoryEntryArray& entries, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting project history..."));
    // The range does not follow the order of this method's parameters: from and to go last, after
    // message. They are sent as given, without a check that from is not above to. actionFlags
    // stays an int because it carries its value whole, while recursive and nonEmptyComments shrink
    // to bools.
    const int result = CClientSession::GetProjectHistory(path, itemId, Known(idKnown), recursive != 0, users,
        extensions, substrings, actionFlags, nonEmptyComments != 0, commentText, sortKeys, 0, entries,
        cancelled, message, from, to);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetProjectHistoryByDate(const QString& path, uint64_t itemId, int idKnown,
    uint64_t from, uint64_t to, int number, CHistoryEntryArray& entries, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting project history..."));
    // number moves ahead of entries in the request, and from and to move to the end. None of the
    // three is checked or clamped here. The announcing text is the same as in GetProjectHistory,
    // so the Output pane does not show which of the two was called.
    const int result = CClientSession::GetProjectHistoryByDate(
        path, itemId, Known(idKnown), number, entries, cancelled, message, from, to);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetFileHistory(const QString& path, uint64_t itemId, int idKnown,
    const QStringList& users, int actionFlags, int nonEmptyComments, const QString& commentText,
    const CHistorySortKeyArray& sortKeys, uint64_t from, uint64_t to, CHistoryEntryArray& entries,
    int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting file history..."));
    // Fills a place in the request's argument list and is not read after the call, so the caller
    // sees nothing of it.
    int extraValue = 0;
    const int result = CClientSession::GetFileHistory(path, itemId, Known(idKnown), users, actionFlags,
        nonEmptyComments != 0, commentText, sortKeys, 0, extraValue, entries, cancelled, message, from, to);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetAllUsers(QStringList& users, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting all users..."));
    const int result = CClientSession::GetAllUsers(users, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetFileCheckoutStatus(const QString& path, uint64_t itemId, int idKnown,
    CCheckOutRecordArray& records, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting file checkout status..."));
    // The records go to the caller alone; this method does not write them into the directory
    // cache. A caller who wants the cached checkout state to follow has to store it.
    const int result
        = CClientSession::GetFileCheckoutStatus(path, itemId, Known(idKnown), records, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetSubItemsAtVersion(const QString& path, uint64_t itemId, int idKnown,
    uint64_t version, int option1, int option2, int option3, CServerItemInfoArray& items, int& cancelled,
    QString& message)
{
    BeginOperation(QStringLiteral("Getting sub items ...: "));
    QString dropped;
    // option1, option2 and option3 keep their order and become bools, so only zero or nonzero
    // matters. The text in dropped is not handed on, as in GetProjectItemsByLabel.
    const int result = CClientSession::GetSubItemsAtVersion(path, itemId, Known(idKnown), version,
        option1 != 0, option2 != 0, option3 != 0, items, dropped, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetItemsLastVersion(CLastVersionRowArray& rows, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting items last version number ..."));
    // No path or id is passed, so rows is the one argument that ties the request to particular
    // data.
    const int result = CClientSession::GetItemsLastVersion(rows, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::GetLoginInfo(CLoginLogEntryArray& logins, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting login info..."));
    const int result = CClientSession::GetLoginInfo(logins, cancelled, message);
    return WriteRequestResult(*this, result, cancelled, message);
}
