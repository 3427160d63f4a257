/*
 * Decides which commands of the difference window are on for a selection, and supplies the
 * captions, colour classes and count shown with its lists. DifferenceCommandStates is the centre:
 * it tells apart no rows, a read-only comparison, one row, files of one folder and other
 * selections, and applies the small rules that fit the case. The rules read rows through
 * CDifferenceSelection, which uses one index for both aligned lists and maps active and other to
 * server and local. Both list pointers must be set before a selected row is read. The disk is
 * reached only through the fileExists callback.
 */
#include "commands/project_difference_rules.h"

#include <QStringList>

namespace {

using namespace DiffRowStatus;

// Compares whole names and does not trim: in "ann,bob" the user "Bob" matches and "bo" does not.
// The early return matters because splitting an empty string gives one empty name, which would
// equal an empty userName.
bool IsCheckedOutBy(const QString& users, const QString& userName)
{
    if (users.isEmpty())
        return false;
    const QStringList names = users.split(u',');
    for (const QString& name : names)
        if (name.compare(userName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsLockedIcon(const CFileRecord& record)
{
    return record.type == 7 || record.type == 8;
}

// "$/a/b.txt" gives "$/a" and "$/b.txt" gives "$"; a path with no separator gives an empty parent.
QString ParentOfPath(const QString& path, QChar separator)
{
    const qsizetype cut = path.lastIndexOf(separator);
    return cut < 0 ? QString() : path.left(cut);
}

struct RowStates
{
    bool checkOut = false;
    bool checkIn = false;
    bool undo = false;
};

// The check-out commands exist only for a server project compared against a local folder, and a
// row found only in the local folder gets none.
RowStates RowCommandStates(const CDifferenceSelection& s, size_t i, const QString& userName,
    const std::function<bool(const QString&)>& fileExists)
{
    RowStates states;
    const CDiffRow& r = s.ActiveRow(i);
    const CDiffRow& o = s.OtherRow(i);
    if (s.compareSide.kind != CompareSideServerProject || s.toSide.kind != CompareSideLocalFolder
        || r.status == OnlyInTo)
        return states;
    if (r.record.kind == 0)
        return {true, true, true};
    // The active row is the local one here, so check-out data comes from the other row. Undo needs
    // the user's check-out folder to equal this row's folder text; check-in also needs the local
    // file, which OnlyInCompare rules out.
    if (s.ActiveType() == DiffSideType::Local) {
        if (o.record.checkOutUsers.isEmpty()) {
            states.checkOut = true;
        } else if (IsCheckedOutBy(o.record.checkOutUsers, userName)) {
            if (o.record.checkOutFolder.compare(r.record.text, Qt::CaseInsensitive) == 0) {
                states.undo = true;
                states.checkIn = r.status != OnlyInCompare;
            }
        } else {
            states.checkOut = !IsLockedIcon(o.record);
        }
        return states;
    }
    if (r.record.checkOutUsers.isEmpty()) {
        states.checkOut = true;
    } else if (IsCheckedOutBy(r.record.checkOutUsers, userName)) {
        states.undo = true;
        // With the server side active the check-out folder is not matched against the local side;
        // the disk is asked instead. The slash is added just when missing: "C:/w" and "a.txt"
        // become "C:/w/a.txt".
        QString folder = r.record.checkOutFolder;
        if (!folder.endsWith(u'/'))
            folder += u'/';
        states.checkIn = fileExists(folder + r.record.name);
    } else {
        states.checkOut = !IsLockedIcon(r.record);
    }
    return states;
}

bool GetRule(const CDifferenceSelection& s, size_t i)
{
    return s.compareSide.kind != CompareSideLocalFolder && s.toSide.kind == CompareSideLocalFolder
        && s.ActiveRow(i).status != OnlyInTo;
}

bool AddRule(const CDifferenceSelection& s, size_t i)
{
    return s.toSide.kind != CompareSideServerProject && s.ActiveRow(i).status == OnlyInTo;
}

// Looks at the sides and the compare list, not at the selection.
bool ReconcileRule(const CDifferenceSelection& s)
{
    return SideTypeOf(s.compareSide) == DiffSideType::Latest && s.toSide.kind == CompareSideLocalFolder
        && s.compareRows != nullptr && !s.compareRows->empty();
}

// An empty selection gives false, where a plain all-of test would give true.
template<typename Rule> bool Every(const CDifferenceSelection& s, Rule rule)
{
    for (size_t i = 0; i < s.indexes.size(); ++i)
        if (!rule(i))
            return false;
    return !s.indexes.empty();
}

bool CanViewFile(const CDifferenceSelection& s)
{
    return s.indexes.size() == 1 && s.ActiveRow(0).record.kind != 0 && s.PresentOnActiveSide(0);
}

// One row needs a file on both sides, hence Same or Different. Two rows are compared with each
// other, so both must exist on the active side.
bool CanShowDifference(const CDifferenceSelection& s)
{
    if (s.indexes.size() == 1) {
        const int32_t status = s.ActiveRow(0).status;
        return s.ActiveRow(0).record.kind != 0 && (status == Same || status == Different);
    }
    return s.indexes.size() == 2 && s.FilesInOneFolder() && s.PresentOnActiveSide(0)
        && s.PresentOnActiveSide(1);
}

// A command is on when one of the rows read allows it. The loop ends at the first row Get does not
// apply to, keeping what earlier rows set, or once all three are on, which spares further disk
// checks.
void CombineRowStates(const CDifferenceSelection& s, const QString& userName,
    const std::function<bool(const QString&)>& fileExists, CDifferenceCommandStates& states)
{
    for (size_t i = 0; i < s.indexes.size(); ++i) {
        if (!GetRule(s, i) || (states.checkOut && states.checkIn && states.undoCheckOut))
            break;
        const RowStates row = RowCommandStates(s, i, userName, fileExists);
        states.checkOut = states.checkOut || row.checkOut;
        states.checkIn = states.checkIn || row.checkIn;
        states.undoCheckOut = states.undoCheckOut || row.undo;
    }
}

bool NoFolderSelected(const CDifferenceSelection& s)
{
    return Every(s, [&](size_t i) { return s.ActiveRow(i).record.kind != 0; });
}

} // namespace

DiffSideType SideTypeOf(const CCompareSide& side)
{
    if (side.kind == CompareSideLocalFolder)
        return DiffSideType::Local;
    if (side.kind == CompareSideServerProject
        && (side.version == CompareSideLatestVersion || side.version == CompareSideCachedVersion))
        return DiffSideType::Latest;
    // Labels end up here, as do numbered versions of a server project.
    return DiffSideType::Historical;
}

bool CDifferenceSelection::HasHistoricalSide() const
{
    return SideTypeOf(compareSide) == DiffSideType::Historical
        || SideTypeOf(toSide) == DiffSideType::Historical;
}

const CDiffRow& CDifferenceSelection::ActiveRow(size_t i) const
{
    return (activeLeft ? *compareRows : *toRows).at(indexes.at(i));
}

const CDiffRow& CDifferenceSelection::OtherRow(size_t i) const
{
    return (activeLeft ? *toRows : *compareRows).at(indexes.at(i));
}

const CDiffRow& CDifferenceSelection::ServerRow(size_t i) const
{
    return ActiveType() != DiffSideType::Local ? ActiveRow(i) : OtherRow(i);
}

const CDiffRow& CDifferenceSelection::LocalRow(size_t i) const
{
    return ActiveType() != DiffSideType::Local ? OtherRow(i) : ActiveRow(i);
}

bool CDifferenceSelection::PresentOnActiveSide(size_t i) const
{
    const int32_t status = ActiveRow(i).status;
    return activeLeft ? status != OnlyInTo : status != OnlyInCompare;
}

bool CDifferenceSelection::FilesInOneFolder() const
{
    const QChar separator = u'/'; // local and server paths alike
    QString folder;
    for (size_t i = 0; i < indexes.size(); ++i) {
        const CFileRecord& record = ActiveRow(i).record;
        if (record.kind == 0)
            return false;
        const QString parent = ParentOfPath(record.path, separator);
        if (i == 0)
            folder = parent;
        else if (parent.compare(folder, Qt::CaseInsensitive) != 0)
            return false;
    }
    return !indexes.empty();
}

CDifferenceCommandStates DifferenceCommandStates(const CDifferenceSelection& s, const QString& userName,
    const std::function<bool(const QString&)>& fileExists)
{
    CDifferenceCommandStates states;
    // Set before the empty test, so both can be on without a selection.
    states.reconcile = states.report = ReconcileRule(s);
    if (s.indexes.empty())
        return states;
    const bool bothLocal
        = s.compareSide.kind == CompareSideLocalFolder && s.toSide.kind == CompareSideLocalFolder;
    const bool getForAll = Every(s, [&](size_t i) { return GetRule(s, i); });
    if (s.HasHistoricalSide() || bothLocal) {
        // Starting from a fresh value loses nothing: ReconcileRule asks for latest against local,
        // which does not reach this branch.
        CDifferenceCommandStates readOnly;
        readOnly.viewFile = CanViewFile(s);
        readOnly.showDifference = CanShowDifference(s);
        readOnly.get = getForAll && (NoFolderSelected(s) || s.indexes.size() == 1);
        readOnly.showHistory = readOnly.get && s.indexes.size() == 1;
        return readOnly;
    }
    if (s.indexes.size() == 1) {
        const bool file = s.ActiveRow(0).record.kind != 0;
        states.viewFile = file && CanViewFile(s);
        states.showDifference = file && CanShowDifference(s);
        states.addFiles = AddRule(s, 0);
        // A file must be free of check-outs on both sides; a project row just has to exist on the
        // active side.
        states.deleteItems = s.PresentOnActiveSide(0)
            && (!file
                || (s.ActiveRow(0).record.checkOutUsers.isEmpty()
                    && s.OtherRow(0).record.checkOutUsers.isEmpty()));
        states.get = getForAll;
        states.properties = s.ActiveType() == DiffSideType::Latest && s.PresentOnActiveSide(0);
        states.showHistory = states.get;
        CombineRowStates(s, userName, fileExists, states);
        return states;
    }
    if (s.FilesInOneFolder()) {
        states.viewFile = CanViewFile(s);
        states.showDifference = CanShowDifference(s);
        states.addFiles = Every(s, [&](size_t i) { return AddRule(s, i); });
        states.deleteItems = Every(s, [&](size_t i) { return s.PresentOnActiveSide(i); });
        states.get = getForAll;
        CombineRowStates(s, userName, fileExists, states);
        return states;
    }
    // With a project among several rows, just report and reconcile can be on. Files of several
    // folders keep get and the check-out commands.
    if (!NoFolderSelected(s))
        return states;
    states.get = getForAll;
    CombineRowStates(s, userName, fileExists, states);
    return states;
}

int ColourClassOfStatus(int32_t status)
{
    switch (status) {
    case Different:
        return 1;
    case OnlyInCompare:
        return 2;
    case OnlyInTo:
        return 3;
    default:
        return 0;
    }
}

QString SideCaption(const CCompareSide& side, const QString& label)
{
    // This form of arg fills both markers in one pass, so a "%2" inside the path stays as it is.
    if (side.kind == CompareSideServerLabel)
        return QStringLiteral("%1     Label: %2").arg(side.path, label);
    if (SideTypeOf(side) == DiffSideType::Historical)
        return QStringLiteral("%1     Version: %2").arg(side.path, QString::number(side.version));
    return side.path;
}

// A Different row is counted on the left alone, so its pair is not counted twice. One pair each of
// Different, OnlyInCompare and OnlyInTo gives 2 from the left and 1 from the right, 3 in all.
int CountDifferences(const CDiffRowArray& compareRows, const CDiffRowArray& toRows)
{
    int count = 0;
    for (const CDiffRow& row : compareRows)
        count += row.status == OnlyInCompare || row.status == Different ? 1 : 0;
    for (const CDiffRow& row : toRows)
        count += row.status == OnlyInTo ? 1 : 0;
    return count;
}
