// Creating a project under a parent project, and re-reading this user's pending check-ins.
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "operations/request_result_line.h"

namespace {

constexpr int kNameExists = 30011;

QString ExistsLine(const QString& name, const QString& parentPath)
{
    return QStringLiteral("An item with the name ") + name + QStringLiteral(" exists already under item ")
        + parentPath;
}

} // namespace

// The cache is asked first, which saves a request for a name already known. The server can still
// refuse a name the cache has not seen, and both cases return kNameExists.
int COperationClient::CreateProject(const QString& parentPath, uint64_t parentId, int idKnown,
    const QString& name, const QString& comment, int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Creating project..."));
    CDirectoryCache& cache = GetDirectoryCache();
    if (cache.FindSubProject(parentPath, name) != nullptr) {
        message = ExistsLine(name, parentPath);
        OutputStatusLine(message, 0);
        return kNameExists;
    }
    uint64_t newId = 0;
    int exists = 0;
    // The base class is named because this method hides the one of the same name there.
    const int rc = KeepServerSuccess(CClientSession::CreateProject(parentPath, parentId, idKnown != 0, name,
                                         comment, newId, exists, cancelled, message),
        cancelled, message);
    if (rc == 0 && exists != 0) {
        // The server's answer that the name is taken is a refusal, whatever its code.
        OutputStatusLine(ExistsLine(name, parentPath), 0);
        return kNameExists;
    }
    if (!OperationSucceeded(rc, cancelled)) {
        OutputStatusLine(message, 0);
        return rc;
    }
    // The entry may be there already after the request, so it is added only when missing.
    if (cache.FindSubProject(parentPath, name) == nullptr)
        cache.AddProject(parentPath, name);
    const QString path = parentPath.endsWith(u'/') ? parentPath + name : parentPath + u'/' + name;
    // The record is read, given its id and written back, so its other fields stay as they were.
    CCachedProjectInfo record = cache.GetProjectInfo(path);
    record.itemId = newId;
    cache.SetProjectInfo(path, record);
    // The project exists on the server by now, so a failed save does not turn the result into a
    // failure.
    QString saveMessage;
    cache.SaveToFile(saveMessage, true);
    NoteProjectListingChanged(parentPath);
    OutputStatusLine(message, 1);
    return 0;
}

int COperationClient::GetPendingCheckins(int& cancelled, QString& message)
{
    BeginOperation(QStringLiteral("Getting pending checkins..."));
    const int rc = RefreshPendingCheckins(true, cancelled, message);
    OutputStatusLine(message, rc == 0 ? 1 : 0);
    return rc;
}
