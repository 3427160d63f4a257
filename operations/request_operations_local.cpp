// The single-request operations with an effect beyond their reply: pin, unpin and rename keep the
// directory cache in step; labelling and deploy write one line per item.
#include "operations/merge_bases.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/request_result_line.h"

#include <algorithm>

namespace {
// A copy of the helper in request_operations.cpp. Both sit in unnamed namespaces, so they do not
// clash at link time, but a change to the rule has to be made in both.
bool Known(int idKnown)
{
    return idKnown != 0;
}

// What a pin or unpin reply says of the file's version.
struct PinReply
{
    QString serverPath;
    uint64_t version = 0; // 0: keep the cached version, unless alwaysTakeVersion
    // Separates a reply of 0 that means no news from one that must be stored. UnpinItemById sets
    // it; the pin operations leave it false.
    bool alwaysTakeVersion = false;
    uint64_t remoteDate = 0;
    uint64_t checkInDate = 0;
    uint64_t size = 0;
    int type = 0;
};

QString LastName(const QString& serverPath)
{
    QString parent;
    QString name;
    COperationClient::SplitServerPath(serverPath, parent, name);
    return name;
}

// Overwrites the name, dates, size and type without a condition, and leaves fields such as itemId
// and the checkout data alone. Only the version has a rule: with 7 cached, a reply of 0 keeps 7
// and a reply of 5 stores 5, but with alwaysTakeVersion set a reply of 0 stores 0.
void ApplyPinReply(const PinReply& reply, CCachedFileInfo& record)
{
    record.name = LastName(reply.serverPath);
    record.remoteDate = reply.remoteDate;
    record.checkInDate = reply.checkInDate;
    record.size = reply.size;
    record.type = reply.type;
    if (reply.alwaysTakeVersion || reply.version != 0)
        record.serverVersion = reply.version;
}

// Matches the whole name without regard to case, so Vssver.SCC is caught and myvssver.scc is not.
// message is written only on a match; otherwise the caller's text stays as it was.
bool IsControlFileName(const QString& name, QString& message)
{
    if (name.compare(QLatin1String("MSSCCPRJ.SCC"), Qt::CaseInsensitive) == 0) {
        message = QStringLiteral("The ") + name
            + QStringLiteral(" is a Vortelian Brimvault Keystead configuration file and can not be added");
        return true;
    }
    if (name.compare(QLatin1String("vssver.scc"), Qt::CaseInsensitive) == 0) {
        message = QStringLiteral("The ") + name
            + QStringLiteral(" is a Vortelian Brimvault Keystead local cache file and can not be added");
        return true;
    }
    return false;
}
} // namespace

// Only a cached file at path changes; a project or an uncached file keeps the cache as it is.
static bool UpdatePinnedRecord(COperationClient& client, const QString& path, const PinReply& reply,
    const QStringList& shareLinks, const QString* checkOutUsers)
{
    CDirectoryCache& cache = client.GetDirectoryCache();
    // Looked up first, so an uncached path ends here with no record written and no change
    // reported. The pin and unpin operations ignore the false, since the server's work is done
    // either way.
    if (cache.FindFileByPath(path) == nullptr)
        return false;
    // This is a copy. The edits below reach the cache only through SetFileRecordByPath, so an
    // early return added in between would lose them.
    CCachedFileInfo record = cache.GetFileByPath(path);
    ApplyPinReply(reply, record);
    // A null pointer means a pin, which leaves the cached checkout data as it is. An unpin passes
    // a pointer even when the text is empty, so an empty user list replaces the cached one.
    if (checkOutUsers != nullptr) {
        record.SetCheckOutUsers(*checkOutUsers);
        // The three texts start from the cached values, so one that CopyCheckOutInfoFromLinks does
        // not change is stored back unaltered.
        QString machine = record.CheckOutMachine();
        QString folder = record.CheckOutFolder();
        QString project = record.Text();
        client.CopyCheckOutInfoFromLinks(shareLinks, machine, folder, project);
        record.SetCheckOutMachine(machine);
        record.SetCheckOutFolder(folder);
        record.SetText(project);
    }
    cache.SetFileRecordByPath(path, record);
    // Reported after the record is stored, so that whoever reads the cache in response finds the
    // new values.
    client.NoteFileRecordsChanged({path});
    return true;
}

int COperationClient::PinItem(
    const QString& path, uint64_t itemId, int idKnown, uint64_t version, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Pinning ") + path + QStringLiteral("..."));
    PinReply reply;
    // KeepServerSuccess runs before the cache is touched, because a pin the server carried out
    // must reach the cache even if Cancel came too late to stop it.
    const int result = KeepServerSuccess(
        CClientSession::PinItem(path, itemId, Known(idKnown), version, reply.serverPath, reply.remoteDate,
            reply.checkInDate, reply.size, reply.type, cancelled, message),
        cancelled, message);
    if (OperationSucceeded(result, cancelled)) {
        // The reply to this request carries no version, so the requested one is used. Pinning to 4
        // stores 4; a requested 0 leaves the cached version in place.
        reply.version = version;
        UpdatePinnedRecord(*this, path, reply, {}, nullptr);
    }
    return WriteRequestResult(*this, result, cancelled, message);
}

// The server is given only itemId and version, while path serves the status text and the cache
// update. The two must name the same file, or the reply is written over another file's cached
// record.
int COperationClient::PinItemById(const QString& path, uint64_t itemId, uint64_t version, QString& serverPath,
    int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Pinning ") + path + QStringLiteral("..."));
    PinReply reply;
    const int result
        = KeepServerSuccess(CClientSession::PinItemById(itemId, version, reply.serverPath, reply.remoteDate,
                                reply.checkInDate, reply.size, reply.type, reply.version, cancelled, message),
            cancelled, message);
    serverPath = reply.serverPath;
    if (OperationSucceeded(result, cancelled))
        UpdatePinnedRecord(*this, path, reply, {}, nullptr);
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::UnpinItem(
    const QString& path, uint64_t itemId, int idKnown, int& cancelled, QString& message)
{
    QString serverPath;
    // UnpinItemById announces the operation, updates the cache and writes the result line. Doing
    // any of that here as well would do it twice.
    return UnpinItemById(path, itemId, idKnown, serverPath, cancelled, message);
}

int COperationClient::UnpinItemById(
    const QString& path, uint64_t itemId, int idKnown, QString& serverPath, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Unpinning ") + path + QStringLiteral("..."));
    PinReply reply;
    QString checkOutUsers;
    QStringList shareLinks;
    const int result
        = KeepServerSuccess(CClientSession::UnpinItem(path, itemId, Known(idKnown), reply.version,
                                reply.serverPath, reply.remoteDate, reply.checkInDate, reply.size, reply.type,
                                checkOutUsers, shareLinks, cancelled, message),
            cancelled, message);
    serverPath = reply.serverPath;
    if (OperationSucceeded(result, cancelled)) {
        // An unpinned file must not keep the version of its pin. With 3 cached, a reply of 0
        // therefore stores 0, where a pin reply would have kept 3.
        reply.alwaysTakeVersion = true;
        UpdatePinnedRecord(*this, path, reply, shareLinks, &checkOutUsers);
    }
    return WriteRequestResult(*this, result, cancelled, message);
}

int COperationClient::RenameFile(const QString& path, uint64_t itemId, int idKnown, const QString& newName,
    int& cancelled, QString& message)
{
    CheckConnection();
    ClearCancel();
    QString parent;
    QString oldName;
    SplitServerPath(path, parent, oldName);
    OutputStatusLine(
        QStringLiteral("Renaming ") + oldName + QStringLiteral(" to ") + newName + QStringLiteral("..."), 1);
    // This check and the two after it run before anything is sent, so a refusal leaves server and
    // cache unchanged. Only this one fills message; the other two explain themselves on the status
    // line alone, and their callers have to go by the result code.
    if (IsControlFileName(newName, message)) {
        OutputStatusLine(message, 0);
        return OperationResult::ControlFile;
    }
    CDirectoryCache& cache = GetDirectoryCache();
    if (cache.FindFileByPath(path) == nullptr) {
        OutputStatusLine(QStringLiteral("File ") + path + QStringLiteral(" does not exist"), 0);
        return OperationResult::NotFound;
    }
    // A change of case alone must get past the lookup, which could otherwise find the very file
    // being renamed. From a.txt, the name a.txt is refused as existing, A.txt goes to the server,
    // and b.txt goes only if the parent has no cached b.txt.
    const bool sameName = newName == oldName;
    const bool caseOnly = !sameName && newName.compare(oldName, Qt::CaseInsensitive) == 0;
    if (sameName || (!caseOnly && cache.FindFile(parent, newName) != nullptr)) {
        OutputStatusLine(QStringLiteral("File ") + newName + QStringLiteral(" exists already"), 0);
        return OperationResult::NameExists;
    }
    uint64_t newVersion = 0;
    QStringList shareLinks;
    const int result = KeepServerSuccess(CClientSession::RenameItem(path, itemId, Known(idKnown), newName,
                                             newVersion, shareLinks, cancelled, message),
        cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return WriteRequestResult(*this, result, cancelled, message);
    WriteRequestResult(*this, result, cancelled, message);
    // The record is fetched and stored under the old path although it already carries the new
    // name; the new path is built only afterwards. The record also supplies the item id for
    // NoteRenamed when the caller passed 0.
    CCachedFileInfo record = cache.GetFileByPath(path);
    record.name = newName;
    record.serverVersion = newVersion;
    cache.SetFileRecordByPath(path, record);
    // A checked-out copy goes by the new name, with the base its record keeps.
    CMergeBases(*this).NoteRenamed(itemId != 0 ? itemId : record.itemId, oldName, newName);
    const QString newPath = CDirectoryCache::JoinPath(parent, newName);
    NoteProjectListingChanged(parent);
    // The old name goes along with the new path, since the shared copies have yet to be renamed in
    // the cache.
    if (!shareLinks.isEmpty())
        UpdateSharedCopiesAfterRename(shareLinks, newPath, oldName);
    return result;
}

int COperationClient::LabelItems(CLabelTargetItemArray& rows, const QString& labelName,
    const QString& comment, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Labeling items..."));
    // Sorts the caller's own array, so its order is changed on return and positions noted earlier
    // no longer fit. Rows that compare equal keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const CLabelTargetItem& a, const CLabelTargetItem& b) {
        return CompareByFirstText(a.path, b.path) < 0;
    });
    const int result = KeepServerSuccess(
        CClientSession::LabelItems(rows, labelName, comment, cancelled, message), cancelled, message);
    // The results in the rows are read only after the request as a whole succeeded. On a failure
    // or a cancel, one line stands for the run and no row is counted.
    if (result != 0 || cancelled != 0)
        return WriteRequestResult(*this, result, cancelled, message);
    ItemTally tally;
    for (const CLabelTargetItem& row : rows) {
        OutputStatusLine(QStringLiteral("Labeling ") + row.path + QStringLiteral("... : ") + row.message,
            row.result == 0 ? 1 : 0);
        tally.Add(row.result == 0);
    }
    return WriteRunClosing(
        *this, tally, RunName {QStringLiteral("Label items"), QStringLiteral("items")}, message);
}

int COperationClient::DeployItem(const QString& projectPath, const QString& deployText,
    const QStringList& filePaths, const std::vector<uint64_t>& fileIds, int anonymous,
    const QString& userName, const QString& password, int makeWritable, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Deploying ") + projectPath + QStringLiteral("..."));
    // The server's messages reach the Output pane through TransferOutputMessages as they arrive; the
    // lines of the items it deployed or refused come back to be counted.
    CDeployLineArray lines;
    const int result = KeepServerSuccess(
        CClientSession::DeployItem(projectPath, deployText, filePaths, fileIds, anonymous != 0, userName,
            password, makeWritable != 0, lines, cancelled, message),
        cancelled, message);
    if (result != 0 || cancelled != 0)
        return WriteRequestResult(*this, result, cancelled, message);
    ItemTally tally;
    // Here 0 marks an item that went through. Flags of 0, 1 and 0 give a total of 3 with 1 failed.
    for (const CDeployLine& line : lines)
        tally.Add(line.flag == 0);
    return WriteRunClosing(*this, tally, RunName {QStringLiteral("Deploy")}, message);
}
