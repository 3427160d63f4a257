/*
 * Turns three kinds of branch source into one CBranchSource and sends them down a single path.
 * Open shows the dialog, whose callback runs BranchSourceTo, and that picks the runner call by the
 * source's kind. The cache is asked for anew at each step and not kept, and a null one ends Open
 * or BranchSourceTo with false. The views are touched only once OperationSucceeded has accepted
 * the result together with the cancelled flag.
 */
#include "commands/branch_version_workers.h"

#include "commands/structure_dialogs.h"
#include "commands/structure_runner.h"
#include "operations/operation_result_codes.h"
#include "workspace/directory_cache.h"

namespace {

// The runner takes each id with a flag saying whether it is known. Zero stands for no id: 0 gives
// 0, 57 gives 1.
int IdKnown(uint64_t id)
{
    return id != 0 ? 1 : 0;
}

} // namespace

CBranchVersionWorkers::CBranchVersionWorkers(CStructureContext context)
    : m_context(std::move(context))
{ }

// A missing callback and a callback that returns null look the same to the callers, who need just
// one test.
CDirectoryCache* CBranchVersionWorkers::Cache() const
{
    return m_context.cache ? m_context.cache() : nullptr;
}

bool CBranchVersionWorkers::BranchFileVersion(const QString& path, uint64_t itemId, uint64_t version,
    uint64_t size, uint64_t modificationTime, uint64_t checkInTime, QWidget* parent)
{
    CBranchSource source;
    source.kind = CBranchSource::Kind::FileVersion;
    source.path = path;
    source.itemId = itemId;
    source.version = version;
    source.size = size;
    source.modificationTime = modificationTime;
    source.checkInTime = checkInTime;
    return Open(source, parent);
}

// Size and times keep their zero defaults; the project call of the runner takes none of them.
bool CBranchVersionWorkers::BranchProjectVersion(
    const QString& path, uint64_t projectId, uint64_t version, QWidget* parent)
{
    CBranchSource source;
    source.kind = CBranchSource::Kind::ProjectVersion;
    source.path = path;
    source.itemId = projectId;
    source.version = version;
    return Open(source, parent);
}

// The item id and version stay 0, because the label route reads only the two label values.
bool CBranchVersionWorkers::BranchFromLabel(
    const QString& path, uint64_t firstLabelValue, uint64_t secondLabelValue, QWidget* parent)
{
    CBranchSource source;
    source.kind = CBranchSource::Kind::Label;
    source.path = path;
    source.firstLabelValue = firstLabelValue;
    source.secondLabelValue = secondLabelValue;
    return Open(source, parent);
}

bool CBranchVersionWorkers::Open(const CBranchSource& source, QWidget* parent)
{
    CDirectoryCache* cache = Cache();
    if (cache == nullptr)
        return false;
    CShareToRequest request;
    request.currentProject = cache->GetCurrentProject();
    request.files = source.kind == CBranchSource::Kind::FileVersion;
    request.branchForm = true;
    // The callback writes this by reference, and it is read as soon as ShareTo returns, so the
    // dialog must have finished with the callback by then. After several tries the last one
    // decides: a failure followed by a success gives true.
    bool branched = false;
    m_context.dialogs->ShareTo(
        request,
        [&](const CShareToChoice& choice) {
            branched = BranchSourceTo(source, choice.target, choice.comment, parent);
            return branched;
        },
        parent);
    return branched;
}

bool CBranchVersionWorkers::BranchSourceTo(
    const CBranchSource& source, const QString& target, const QString& comment, QWidget* parent)
{
    CDirectoryCache* cache = Cache();
    if (cache == nullptr || target.isEmpty())
        return false;
    const uint64_t targetId = cache->GetProjectId(target);
    int cancelled = 0;
    QString message;
    // A file is branched without asking for a name, so this case ends here, and only the file list
    // is refreshed.
    if (source.kind == CBranchSource::Kind::FileVersion) {
        const int result = m_context.runner->BranchSharedFiles(source.path, source.itemId,
            IdKnown(source.itemId), source.version, target, targetId, IdKnown(targetId), comment, source.size,
            source.modificationTime, source.checkInTime, cancelled, message);
        if (!OperationSucceeded(result, cancelled))
            return false;
        m_context.views->RefreshFileList();
        return true;
    }
    QString name;
    if (!m_context.dialogs->AskNewName(source.path, name, parent))
        return false;
    name = name.trimmed();
    // A label source sends its two values where a project version sends path, id and version. The
    // target, its id and the new name go along in both calls.
    const int result = source.kind == CBranchSource::Kind::Label
        ? m_context.runner->BranchTo(source.firstLabelValue, source.secondLabelValue, target, name, targetId,
            IdKnown(targetId), comment, cancelled, message)
        : m_context.runner->BranchSharedProject(source.path, source.itemId, IdKnown(source.itemId), name,
            source.version, target, targetId, IdKnown(targetId), comment, cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return false;
    // The branched project appears under the target: the tree reads it there.
    if (CDirectoryCache* after = Cache())
        m_context.views->SelectProjectInTree(after->GetCurrentProject());
    // This selection comes last, so the target is the final one asked for, not the project that
    // was current.
    m_context.views->SelectProjectInTree(target);
    return true;
}
