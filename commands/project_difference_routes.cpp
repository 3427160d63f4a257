/*
 * Turns a command on selected rows of the difference window into one call of an item worker. The
 * selection is first flattened into parallel lists taken from the server rows, and its shape (a
 * lone project row, files of one folder, or anything else) then picks the worker. Get has a
 * further choice, since a historical side needs versions or a label. The worker's result is handed
 * back unchanged, and an empty selection ends before a row is read.
 */
#include "commands/project_difference_routes.h"

namespace {

struct ServerTargets
{
    QString project; // the one folder of the files, or the project row's path
    QStringList names;
    QStringList paths;
    std::vector<uint64_t> ids;
    std::vector<uint64_t> versions;
    bool projectRow = false;
};

// The selection must not be empty, because ServerRow(0) is read after the loop. Entry i of each
// list belongs to selected row i.
ServerTargets TargetsOf(const CDifferenceSelection& s)
{
    ServerTargets targets;
    for (size_t i = 0; i < s.indexes.size(); ++i) {
        const CFileRecord& record = s.ServerRow(i).record;
        targets.names << record.name;
        targets.paths << record.path;
        targets.ids.push_back(record.itemId);
        targets.versions.push_back(record.version);
    }
    const CFileRecord& first = s.ServerRow(0).record;
    // A project row counts only when it is alone; a project among several rows leaves projectRow
    // false.
    targets.projectRow = s.indexes.size() == 1 && first.kind == 0;
    targets.project = targets.projectRow ? first.path : first.text;
    return targets;
}

bool RouteGet(const CDifferenceSelection& s, const ServerTargets& t, bool oneFolder,
    IDifferenceItemWorkers& workers, QWidget* parent)
{
    const bool historical = s.HasHistoricalSide();
    if (t.projectRow) {
        if (!historical)
            return workers.GetLatestVersionOfProject(t.project, parent);
        const CFileRecord& row = s.ServerRow(0).record;
        // A label goes by its id and the row's value; other historical sides use the version
        // stored in the row.
        if (s.compareSide.kind == CompareSideServerLabel)
            return workers.GetProjectAtLabel(t.project, row.itemId, s.compareSide.labelId, row.value, parent);
        return workers.GetProjectAtVersion(t.project, row.itemId, row.version, parent);
    }
    if (historical)
        return oneFolder ? workers.GetFilesAtVersions(t.project, t.paths, t.names, t.ids, t.versions, parent)
                         : workers.GetItemsAtVersions(t.paths, t.ids, t.versions, parent);
    return oneFolder ? workers.GetLatestVersionOfFiles(t.project, t.names, parent)
                     : workers.GetLatestVersionOfItems(t.paths, parent);
}

QString LocalFolderOfProjectRow(const CDifferenceSelection& s)
{
    // A row without a local path of its own falls back to the root path of the local side.
    const QString partner = s.LocalRow(0).record.path;
    if (!partner.isEmpty())
        return partner;
    return s.compareSide.kind == CompareSideLocalFolder ? s.compareSide.path : s.toSide.path;
}

} // namespace

bool RouteDifferenceItemCommand(DifferenceItemCommand command, const CDifferenceSelection& selection,
    IDifferenceItemWorkers& workers, QWidget* parent)
{
    if (selection.indexes.empty())
        return false;
    const ServerTargets t = TargetsOf(selection);
    // t.project comes from the first row alone, so it may stand for the whole selection only when
    // this is true; the calls by path leave it out.
    const bool oneFolder = !t.projectRow && (selection.indexes.size() == 1 || selection.FilesInOneFolder());
    switch (command) {
    case DifferenceItemCommand::Get:
        return RouteGet(selection, t, oneFolder, workers, parent);
    case DifferenceItemCommand::CheckOut:
        if (t.projectRow)
            return workers.CheckOutProject(t.project, parent);
        return oneFolder ? workers.CheckOutFiles(t.project, t.names, parent)
                         : workers.CheckOutItems(t.paths, parent);
    case DifferenceItemCommand::CheckIn:
        if (t.projectRow)
            return workers.CheckInProject(t.project, LocalFolderOfProjectRow(selection), parent);
        return oneFolder ? workers.CheckInFiles(t.project, t.names, parent)
                         : workers.CheckInItems(t.paths, parent);
    case DifferenceItemCommand::UndoCheckOut:
        if (t.projectRow)
            return workers.UndoCheckOutOfProject(t.project, parent);
        return oneFolder ? workers.UndoCheckOutOfFiles(t.project, t.names, parent)
                         : workers.UndoCheckOutOfItems(t.paths, parent);
    }
    return false;
}
