/*
 * Turns a selection, a list of server paths or the rows of a check in into one deploy request per
 * location that has items. DeploySelection and DeployFiles pair items with locations through
 * TargetAt, let the dialog narrow the pairs when it is shown, then regroup the chosen pairs by
 * location. DeployToLocation settles the login before it calls the runner, which blocks until the
 * operation ends. A target's group is a location index in DeploySelection but a web project index
 * in DeployFiles, so the two regroup differently.
 */
#include "commands/web_deploy_worker.h"

#include "commands/deploy_target_path.h"
#include "commands/show_dialog_rule.h"
#include "commands/web_project_lookup.h"
#include "foundation/global_functions.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <map>

int CProgressDeployRunner::DeployItem(const QString& webRoot, const QString& deployPath,
    const QStringList& items, const std::vector<uint64_t>& ids, int anonymous, const QString& userName,
    const QString& password, int makeWritable, int& cancelled, QString& message)
{
    return m_runner.DeployItem(
        webRoot, deployPath, items, ids, anonymous, userName, password, makeWritable, cancelled, message);
}

void InsertSortedTarget(CDeployTargetArray& targets, CDeployTarget target)
{
    // Inserting "B" into "a", "C" steps past "a" and stops at "C". An equal text stops the scan
    // too, so of two equal targets the one inserted later comes first.
    auto place = targets.begin();
    while (place != targets.end() && place->target.compare(target.target, Qt::CaseInsensitive) < 0)
        ++place;
    targets.insert(place, std::move(target));
}

namespace {

// The target of the item at the location, when the item's names keep it inside the deploy folder.
std::optional<CDeployTarget> TargetAt(
    int group, const QString& webRoot, const CWebProjectEntry& location, const QString& item)
{
    const std::optional<QString> target = ComputeDeployTargetPath(webRoot, item, location.deployText);
    if (!target)
        return std::nullopt;
    // The fields are filled by position: firstFlag lands in local and secondFlag in askLogin. Both
    // are ints, so swapping those two in CDeployTarget would still compile and mix up their
    // meaning.
    return CDeployTarget {
        group, webRoot, *target, item, location.firstFlag, location.deployText, location.secondFlag};
}

} // namespace

CWebDeployWorker::CWebDeployWorker(CWebDeployContext context)
    : m_context(std::move(context))
{ }

CClientOptions CWebDeployWorker::LoadOptions() const
{
    CClientOptions options(*m_context.userHive, *m_context.secrets);
    QString status;
    options.Load(status);
    return options;
}

bool CWebDeployWorker::ShowDialog(const CClientOptions& options) const
{
    return ShouldShowCommandDialog(CommandDialogKind::TreeDeploy, options, m_context.keyboard);
}

void CWebDeployWorker::DeploySelection(const CItemSelection& selection)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return;
    // Only the value 1 means files of the list; with any other value the project itself is the
    // single item.
    const bool files = selection.commandTarget == 1;
    QStringList items;
    if (files)
        for (const QString& name : selection.names)
            items << CDirectoryCache::JoinPath(selection.project, name);
    else
        items << selection.project;
    // Covers a file selection without names and an empty project path. The list must be tested
    // first, since front() needs an element.
    if (items.isEmpty() || items.front().isEmpty())
        return;
    const CClientOptions options = LoadOptions();
    const bool showDialog = ShowDialog(options);
    // The option is inverted: a nonzero read-only flag gives 0, a zero flag gives 1. The dialog
    // may still change the value.
    int makeWritable = options.GetReadOnlyFlagForNotCheckout() != 0 ? 0 : 1;
    const std::optional<CWebProject> web = FindWebProject(*cache, selection.project);
    if (!web)
        return;
    // The ids are collected before the dialog opens and before a request runs, so the cache is not
    // touched after this loop.
    std::map<QString, uint64_t> ids;
    for (const QString& item : items)
        ids[item] = files ? cache->GetFileId(item) : cache->GetProjectId(item);

    CDeployTargetArray targets;
    // Up to one target for each pair: two files and two locations give at most four. The
    // location's index j becomes the group, which the last loop uses to find the location again.
    for (size_t j = 0; j < web->locations.size(); ++j)
        for (const QString& item : items)
            if (auto target = TargetAt(static_cast<int>(j), web->root, web->locations[j], item))
                InsertSortedTarget(targets, std::move(*target));
    CDeployTargetArray chosen;
    if (showDialog) {
        // With no targets the dialog is not opened and nothing is deployed.
        if (targets.empty()
            || !m_context.dialogs->ChooseTargets(targets, items, makeWritable, chosen, m_context.mainWindow))
            return;
    } else {
        // Without the dialog the items go to each location in the order they were selected.
        for (size_t j = 0; j < web->locations.size(); ++j)
            for (const QString& item : items)
                if (auto target = TargetAt(static_cast<int>(j), web->root, web->locations[j], item))
                    chosen.push_back(std::move(*target));
    }
    for (size_t j = 0; j < web->locations.size(); ++j) {
        QStringList located;
        std::vector<uint64_t> locatedIds;
        // Keeps the order of chosen within a location: f1 for location 0, f1 for location 1, f2
        // for location 0 gives f1, f2 in the first request and f1 in the second.
        for (const CDeployTarget& target : chosen)
            if (target.group == static_cast<int>(j)) {
                located << target.item;
                // Pushed in step with located, so that each id has the same index as its item in
                // the request.
                locatedIds.push_back(ids[target.item]);
            }
        if (!located.isEmpty())
            DeployToLocation(
                web->root, web->locations[j], located, locatedIds, makeWritable, m_context.mainWindow);
    }
}

void CWebDeployWorker::DeployFiles(const QStringList& paths, QWidget* parent)
{
    CDirectoryCache* cache = m_context.cache ? m_context.cache() : nullptr;
    if (cache == nullptr)
        return;
    std::vector<CWebProject> met;
    std::map<QString, int> groups; // web root -> index in met, compared exactly
    CDeployTargetArray targets;
    for (const QString& path : paths) {
        // The lookup starts at the file's parent project and is made for each path, as the paths
        // may lie in different web projects.
        const std::optional<CWebProject> web = FindWebProject(*cache, CGlobalFunctions::GetParentPath(path));
        if (!web)
            continue;
        // The new index is met's size before the push below, so it matches the position the
        // project gets. The first root gets 0, a second root 1, and a later path under the first
        // root finds 0 again with added false.
        auto [entry, added] = groups.try_emplace(web->root, static_cast<int>(met.size()));
        if (added)
            met.push_back(*web);
        // This reference holds only until the next push_back into met, which comes no earlier than
        // the next path.
        const CWebProject& project = met[static_cast<size_t>(entry->second)];
        for (const CWebProjectEntry& location : project.locations)
            if (auto target = TargetAt(entry->second, project.root, location, path))
                InsertSortedTarget(targets, std::move(*target));
    }
    if (targets.empty())
        return;
    const CClientOptions options = LoadOptions();
    int makeWritable = options.GetReadOnlyFlagForNotCheckout() != 0 ? 0 : 1;
    // Without the dialog all targets are deployed in their sorted order, unlike DeploySelection,
    // which keeps the order of selection.
    CDeployTargetArray chosen = targets;
    if (ShowDialog(options)) {
        // The dialog starts with Make Writable off here, whatever the option says.
        makeWritable = 0;
        chosen.clear();
        if (!m_context.dialogs->ChooseTargets(targets, paths, makeWritable, chosen, parent))
            return;
    }
    // Runs parallel to chosen by index. It is filled before the first request because the cache
    // belongs to the worker while an operation runs.
    std::vector<uint64_t> chosenIds;
    for (const CDeployTarget& target : chosen)
        chosenIds.push_back(cache->GetFileId(target.item));

    for (size_t group = 0; group < met.size(); ++group)
        for (const CWebProjectEntry& location : met[group].locations) {
            QStringList items;
            std::vector<uint64_t> ids;
            // The group tells only the web project here, so the location is recognised by its
            // deploy text, ignoring case.
            for (size_t i = 0; i < chosen.size(); ++i)
                if (chosen[i].group == static_cast<int>(group)
                    && chosen[i].deployPath.compare(location.deployText, Qt::CaseInsensitive) == 0) {
                    items << chosen[i].item;
                    ids.push_back(chosenIds[i]);
                }
            if (!items.isEmpty())
                DeployToLocation(met[group].root, location, items, ids, makeWritable, parent);
        }
}

void CWebDeployWorker::DeployCheckedInFiles(const COperationResultArray& results, QWidget* parent)
{
    // Only the gate is read here; DeployFiles loads the options again for its own settings.
    if (LoadOptions().GetDeployFilesAfterCheckIn() == 0)
        return;
    QStringList paths;
    // A row reads as checked in only when it succeeded and its file became a new version: files undone
    // or left alone, and those a stopped run never sent, are not deployed.
    for (const COperationResult& row : results)
        if (row.result == 0 && row.done != 0)
            paths << row.path.Text();
    if (!paths.isEmpty())
        DeployFiles(paths, parent);
}

void CWebDeployWorker::DeployToLocation(const QString& webRoot, const CWebProjectEntry& location,
    const QStringList& items, const std::vector<uint64_t>& ids, int makeWritable, QWidget* parent)
{
    // Starts as anonymous with empty name and password, which is what a local folder, or an FTP
    // location that does not ask for a login, sends.
    CFtpLogin login;
    const bool ftp = location.firstFlag == 0;
    if (ftp && location.secondFlag != 0 && !AskLogin(location, login, parent))
        return;
    int cancelled = 0;
    QString message;
    m_context.runner->DeployItem(webRoot, location.deployText, items, ids, login.anonymous, login.userName,
        login.password, makeWritable, cancelled, message);
}

bool CWebDeployWorker::AskLogin(const CWebProjectEntry& location, CFtpLogin& login, QWidget* parent)
{
    if (!m_context.dialogs->AskFtpLogin(location.deployText, login, parent))
        return false;
    // Only the user name is trimmed; the password goes out exactly as typed, since spaces may
    // belong to it.
    login.userName = login.userName.trimmed();
    // Either part alone counts as credentials. A name of blanks with an empty password is trimmed
    // to nothing and does not count, so no confirmation follows.
    const bool credentials = login.anonymous == 0 && !(login.userName.isEmpty() && login.password.isEmpty());
    // When sessionEncrypted is not set, the session is treated as unencrypted and the user is
    // asked.
    if (!credentials || (m_context.sessionEncrypted && m_context.sessionEncrypted()))
        return true;
    return m_context.dialogs->ConfirmUnencryptedFtpLogin(location.deployText, parent);
}
