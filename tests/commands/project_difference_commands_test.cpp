/*
 * Checks which commands the project difference window offers for a selection and which worker each
 * item command is sent to. The fixture builds two parallel row lists, server rows for the compare
 * side and local rows for the other side, and a selection that points at both. One group of tests
 * turns the command states into a string of digits and compares it with a table. The other sends
 * commands to recording workers and compares the call text. Both groups change the same selection,
 * so a side altered within a test stays altered for its later steps.
 */
#include "commands/project_difference_routes.h"
#include "commands/project_difference_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DiffRowStatus;

CDiffRow ServerRow(
    const QString& path, int32_t status, int32_t kind = 1, const QString& users = {}, int icon = 0)
{
    CDiffRow row;
    row.status = status;
    // A row found just on the other side has no path here but keeps its name and folder, so the
    // empty path is what marks the gap.
    row.record.path = status == OnlyInTo ? QString() : path;
    row.record.name = path.mid(path.lastIndexOf(u'/') + 1);
    row.record.text = path.left(path.lastIndexOf(u'/'));
    row.record.kind = kind;
    row.record.checkOutUsers = users;
    row.record.checkOutFolder = QStringLiteral("/w") + row.record.text.mid(1);
    row.record.type = icon;
    // Derived from the path length, so a.txt and b.txt in $/P share the id 109; the ids cannot
    // serve to tell rows apart.
    row.record.itemId = 100 + uint64_t(path.size());
    // Differs from the versions that the tests give the compare side, 12 and 3, so a recorded @7
    // can be traced to the row.
    row.record.version = 7;
    return row;
}

// The local counterpart of ServerRow: the leading $ becomes /w, so $/P/a.txt turns into
// /w/P/a.txt. Here the path is left empty for rows that exist on the compare side alone.
CDiffRow LocalRow(const QString& serverPath, int32_t status, int32_t kind = 1)
{
    CDiffRow row;
    row.status = status;
    const QString local = QStringLiteral("/w") + serverPath.mid(1);
    row.record.path = status == OnlyInCompare ? QString() : local;
    row.record.name = local.mid(local.lastIndexOf(u'/') + 1);
    row.record.text = local.left(local.lastIndexOf(u'/'));
    row.record.kind = kind;
    return row;
}

class ProjectDifferenceCommandsTest : public ::testing::Test
{
protected:
    ProjectDifferenceCommandsTest()
    {
        // The tests address these rows by index, 0 to 5 in this order, so new rows belong at the
        // end. Kind 0 is a folder and 1 a file; the name after the kind is the user who has the
        // file checked out.
        Add("$/P/a.txt", Same);
        Add("$/P/b.txt", Different, 1, "me");
        Add("$/P/c.txt", OnlyInCompare, 1, "other", 7);
        Add("$/P/d.txt", OnlyInTo);
        Add("$/P/Sub", Same, 0);
        Add("$/P/Sub/e.txt", Different, 1, "other", 2);
        m_selection.compareSide
            = {QStringLiteral("$/P"), 5, CompareSideServerProject, CompareSideLatestVersion};
        m_selection.toSide = {QStringLiteral("/w/P"), 0, CompareSideLocalFolder};
        // The selection holds pointers to the two lists and not copies, so a row changed later is
        // seen through it. The lists are members of the fixture and stay in place as long as the
        // selection does.
        m_selection.compareRows = &m_compare;
        m_selection.toRows = &m_to;
    }

    // Adds to both lists at once, which keeps them the same length with one index meaning the same
    // item on either side. The user and icon go to the server row alone.
    void Add(const char* path, int32_t status, int32_t kind = 1, const char* users = "", int icon = 0)
    {
        m_compare.push_back(ServerRow(QString::fromUtf8(path), status, kind, QString::fromUtf8(users), icon));
        m_to.push_back(LocalRow(QString::fromUtf8(path), status, kind));
    }

    CDifferenceCommandStates States(std::vector<size_t> indexes, bool left = true)
    {
        m_selection.indexes = std::move(indexes);
        m_selection.activeLeft = left;
        // The user is passed as ME while row 1 is held by me, so its check in and undo states also
        // prove that case is ignored. The callback agrees to every path, which leaves the
        // selection to decide the states.
        return DifferenceCommandStates(
            m_selection, QStringLiteral("ME"), [](const QString&) { return true; });
    }

    CDiffRowArray m_compare;
    CDiffRowArray m_to;
    CDifferenceSelection m_selection;
};

// Packs the twelve states into one string, so that a single comparison covers them all and a
// mismatch shows its position. The order here must match the column list beside the flags field of
// the table.
std::string Flags(const CDifferenceCommandStates& s)
{
    std::string text;
    for (bool on : {s.viewFile, s.showDifference, s.addFiles, s.deleteItems, s.get, s.checkOut, s.checkIn,
             s.undoCheckOut, s.properties, s.report, s.reconcile, s.showHistory})
        text += on ? '1' : '0';
    return text;
}

TEST_F(ProjectDifferenceCommandsTest, CommandStatesFollowTheSelection)
{
    struct Case
    {
        std::vector<size_t> indexes;
        bool left;
        const char* flags; // view diff add del get out in undo props report reconcile history
    };
    // With several files in one folder, one suitable row is enough: row 0 alone allows check out,
    // row 1 alone allows check in and undo, and {0, 1} allows all three. View, properties and
    // history need a single row. Report and reconcile stay on even for an empty selection.
    const Case cases[] = {
        {{}, true, "000000000110"},
        {{0}, true, "110111001111"}, // same file, not checked out: delete and check out
        {{1}, true, "110010111111"}, // mine: check in and undo, no delete
        {{2}, true, "100010001111"}, // only on the server, held by another with a locked icon
        {{3}, false, "101100000110"}, // only local (right list): add and delete
        {{4}, true, "000111111111"}, // a folder
        {{0, 1}, true, "010111110110"}, // one folder of files
        {{0, 5}, true, "000011000110"}, // several folders: no view, difference, add or delete
        {{0, 4}, true, "000000000110"}, // a folder among several rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(Flags(States(c.indexes, c.left)), c.flags)
            << "rows " << c.indexes.size() << " first " << (c.indexes.empty() ? -1 : int(c.indexes[0]));

    // a historical compare side: read-only
    m_selection.compareSide.version = 12;
    // Against the latest version, the same row gave 110111001111. The fixed version takes away
    // delete, check out, properties, report and reconcile, and leaves view, difference, get and
    // history.
    EXPECT_EQ(Flags(States({0})), "110010000001");
    EXPECT_EQ(SideCaption(m_selection.compareSide, {}), QStringLiteral("$/P     Version: 12"));
}

TEST_F(ProjectDifferenceCommandsTest, StatusColoursAndCountsAreTheWindowLegend)
{
    EXPECT_EQ(ColourClassOfStatus(Same), 0);
    EXPECT_EQ(ColourClassOfStatus(Different), 1);
    EXPECT_EQ(ColourClassOfStatus(OnlyInCompare), 2);
    EXPECT_EQ(ColourClassOfStatus(OnlyInTo), 3);
    // Four of the six rows count: b.txt, c.txt, d.txt and e.txt. The folder Sub is marked Same and
    // is not counted, although e.txt inside it differs.
    EXPECT_EQ(CountDifferences(m_compare, m_to), 4);
    CCompareSide label {QStringLiteral("$/P"), 5, CompareSideServerLabel};
    // The label's name comes from the second argument, as the side itself is given no name here.
    EXPECT_EQ(SideCaption(label, QStringLiteral("Beta")), QStringLiteral("$/P     Label: Beta"));
}

// Takes the place of the real workers and writes each call down as text, with the method name
// first. The widget and item ids are left out of the text.
class RecordingWorkers : public IDifferenceItemWorkers
{
public:
    std::vector<std::string> calls;
    bool GetLatestVersionOfFiles(const QString& p, const QStringList& n, QWidget*) override
    {
        return Log("GetLatestVersionOfFiles " + p + " " + n.join(u','));
    }
    bool GetLatestVersionOfItems(const QStringList& paths, QWidget*) override
    {
        return Log("GetLatestVersionOfItems " + paths.join(u','));
    }
    bool GetLatestVersionOfProject(const QString& p, QWidget*) override
    {
        return Log("GetLatestVersionOfProject " + p);
    }
    bool GetFilesAtVersions(const QString& caption, const QStringList& paths, const QStringList& names,
        const std::vector<uint64_t>&, const std::vector<uint64_t>& v, QWidget*) override
    {
        // Of the versions, just the first is written down, and front() requires that the list is
        // not empty.
        return Log("GetFilesAtVersions " + caption + " " + paths.join(u',') + " " + names.join(u',') + " @"
            + QString::number(v.front()));
    }
    bool GetItemsAtVersions(const QStringList& paths, const std::vector<uint64_t>&,
        const std::vector<uint64_t>& v, QWidget*) override
    {
        return Log("GetItemsAtVersions " + paths.join(u',') + " @" + QString::number(v.front()));
    }
    bool GetProjectAtVersion(const QString& p, uint64_t, uint64_t version, QWidget*) override
    {
        return Log("GetProjectAtVersion " + p + " @" + QString::number(version));
    }
    bool GetProjectAtLabel(const QString& p, uint64_t, uint64_t labelId, uint64_t, QWidget*) override
    {
        return Log("GetProjectAtLabel " + p + " #" + QString::number(labelId));
    }
    bool CheckOutFiles(const QString& p, const QStringList& n, QWidget*) override
    {
        return Log("CheckOutFiles " + p + " " + n.join(u','));
    }
    bool CheckOutItems(const QStringList& paths, QWidget*) override
    {
        return Log("CheckOutItems " + paths.join(u','));
    }
    bool CheckOutProject(const QString& p, QWidget*) override { return Log("CheckOutProject " + p); }
    bool CheckInFiles(const QString& p, const QStringList& n, QWidget*) override
    {
        return Log("CheckInFiles " + p + " " + n.join(u','));
    }
    bool CheckInItems(const QStringList& paths, QWidget*) override
    {
        return Log("CheckInItems " + paths.join(u','));
    }
    bool CheckInProject(const QString& p, const QString& folder, QWidget*) override
    {
        return Log("CheckInProject " + p + " " + folder);
    }
    bool UndoCheckOutOfFiles(const QString& p, const QStringList& n, QWidget*) override
    {
        return Log("UndoCheckOutOfFiles " + p + " " + n.join(u','));
    }
    bool UndoCheckOutOfItems(const QStringList& paths, QWidget*) override
    {
        return Log("UndoCheckOutOfItems " + paths.join(u','));
    }
    bool UndoCheckOutOfProject(const QString& p, QWidget*) override
    {
        return Log("UndoCheckOutOfProject " + p);
    }

private:
    bool Log(const QString& call)
    {
        calls.push_back(call.toStdString());
        // Reporting success each time lets the tests see that the route passes a worker's result
        // on.
        return true;
    }
};

TEST_F(ProjectDifferenceCommandsTest, ItemCommandsRouteToTheWorkerTheSelectionCallsFor)
{
    using C = DifferenceItemCommand;
    struct Case
    {
        C command;
        std::vector<size_t> indexes;
        bool left;
        const char* call;
    };
    // The selection's shape picks the worker: files of one folder go as folder and names, files of
    // several folders as full paths, and a folder as a project. With the right list active the
    // arguments are still server paths. Routing does not repeat the state checks: check in for {0,
    // 5} is sent on, although the state table has it switched off for these rows.
    const Case cases[] = {
        {C::Get, {0}, true, "GetLatestVersionOfFiles $/P a.txt"},
        {C::Get, {0, 1}, false, "GetLatestVersionOfFiles $/P a.txt,b.txt"},
        {C::Get, {0, 5}, true, "GetLatestVersionOfItems $/P/a.txt,$/P/Sub/e.txt"},
        {C::Get, {4}, true, "GetLatestVersionOfProject $/P/Sub"},
        {C::CheckOut, {0}, true, "CheckOutFiles $/P a.txt"},
        {C::CheckOut, {0, 5}, true, "CheckOutItems $/P/a.txt,$/P/Sub/e.txt"},
        {C::CheckOut, {4}, true, "CheckOutProject $/P/Sub"},
        {C::CheckIn, {1}, false, "CheckInFiles $/P b.txt"},
        {C::CheckIn, {0, 5}, true, "CheckInItems $/P/a.txt,$/P/Sub/e.txt"},
        {C::CheckIn, {4}, true, "CheckInProject $/P/Sub /w/P/Sub"},
        {C::UndoCheckOut, {1}, true, "UndoCheckOutOfFiles $/P b.txt"},
        {C::UndoCheckOut, {0, 5}, true, "UndoCheckOutOfItems $/P/a.txt,$/P/Sub/e.txt"},
        {C::UndoCheckOut, {4}, true, "UndoCheckOutOfProject $/P/Sub"},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so the comparison also proves that exactly one call was
        // made.
        RecordingWorkers workers;
        m_selection.indexes = c.indexes;
        m_selection.activeLeft = c.left;
        EXPECT_TRUE(RouteDifferenceItemCommand(c.command, m_selection, workers, nullptr));
        EXPECT_EQ(workers.calls, std::vector<std::string> {c.call});
    }

    RecordingWorkers historical;
    // The side's version 3 switches Get to the workers that take versions, but the version they
    // receive is the row's own, 7.
    m_selection.compareSide.version = 3;
    m_selection.indexes = {0};
    RouteDifferenceItemCommand(C::Get, m_selection, historical, nullptr);
    m_selection.indexes = {0, 5};
    RouteDifferenceItemCommand(C::Get, m_selection, historical, nullptr);
    m_selection.indexes = {4};
    RouteDifferenceItemCommand(C::Get, m_selection, historical, nullptr);
    // The side's version is still 3 here, so the fourth call shows that a label side goes by its
    // label id, 44, and not by a version.
    m_selection.compareSide.kind = CompareSideServerLabel;
    m_selection.compareSide.labelId = 44;
    RouteDifferenceItemCommand(C::Get, m_selection, historical, nullptr);
    // One recorder gathers all four calls, so this checks their order too: one file, files of two
    // folders, a folder at a version, and the same folder at a label.
    EXPECT_EQ(historical.calls,
        (std::vector<std::string> {"GetFilesAtVersions $/P $/P/a.txt a.txt @7",
            "GetItemsAtVersions $/P/a.txt,$/P/Sub/e.txt @7", "GetProjectAtVersion $/P/Sub @7",
            "GetProjectAtLabel $/P/Sub #44"}));
}

} // namespace
