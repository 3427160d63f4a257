/*
 * Lets a test run the structure workers without a server or a window and read what happened as
 * plain strings. A dialog fake calls the worker's action back before it returns; the action
 * reaches the runner fake, whose result tells the worker whether to go on to the views. Settings
 * are public members to fill in before the call, and the records are read after it. The tests
 * compare the recorded text literally, so changing a format here or the order of its parts means
 * changing their expected strings too.
 */
#pragma once
// Fakes for the structure commands: a runner that records each call argument by argument, dialogs
// that answer from set values (their actions run at once with the set choice) and views that record
// what they were asked to show.

#include "commands/item_command_router.h"
#include "commands/structure_dialogs.h"
#include "commands/structure_runner.h"
#include "tests/commands/item_command_fakes.h"

namespace structurefakes {

using itemfakes::List;

// Writes ids, versions and flags alike. An int flag is widened to 64 bits unsigned, so 0 and 1
// print as such but -1 would print as 18446744073709551615.
inline QString N(uint64_t value)
{
    return QString::number(value);
}

// Each call becomes one line: the method's name, then its arguments in parameter order. Out
// parameters keep the caller's values, except for the labels in GetItemLabels.
class RecordingStructureRunner : public IStructureRunner
{
public:
    QStringList calls;
    // Returned by each call until a test changes it. The workers take 0 as success; the tests use
    // 1 for a failure.
    int result = 0;
    CLabelRecordArray labels;

    // A list takes one bracketed part, as in "DeleteFiles [$/P/a.txt,$/P/u.txt] [11,0] 0 1 1",
    // where the last three numbers are known, destroy and removeLocal.
    int DeleteFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int known, int destroy,
        int removeLocal, int&, QString&, COperationResultArray&) override
    {
        return Record({"DeleteFiles", List(paths), List(ids), N(known), N(destroy), N(removeLocal)});
    }
    // Has no removeLocal, so its line ends with destroy, one number earlier than that of
    // DeleteFiles.
    int DeleteProject(const QStringList& paths, const std::vector<uint64_t>& ids, int known, int destroy,
        int&, QString&, COperationResultArray&) override
    {
        return Record({"DeleteProject", List(paths), List(ids), N(known), N(destroy)});
    }
    // The name is written exactly as received, so blanks that the worker failed to trim would show
    // up in the line.
    int RenameFile(const QString& path, uint64_t id, int known, const QString& name, int&, QString&) override
    {
        return Record({"RenameFile", path, N(id), N(known), name});
    }
    int RenameProject(
        const QString& path, uint64_t id, int known, const QString& name, int&, QString&) override
    {
        return Record({"RenameProject", path, N(id), N(known), name});
    }
    // Two separate flags: known speaks for all the paths together, targetKnown for the target
    // alone.
    int MoveFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int known,
        const QString& target, uint64_t targetId, int targetKnown, const QString& comment, int&, QString&,
        COperationResultArray&) override
    {
        return Record(
            {"MoveFiles", List(paths), List(ids), N(known), target, N(targetId), N(targetKnown), comment});
    }
    int MoveProject(const QString& path, uint64_t id, int known, const QString& target, uint64_t targetId,
        int targetKnown, const QString& comment, int&, QString&) override
    {
        return Record({"MoveProject", path, N(id), N(known), target, N(targetId), N(targetKnown), comment});
    }
    // Target and branch come before the paths here, the reverse of MoveFiles. In "ShareFiles $/Q 7
    // 1 1 [" the second 1 is branch.
    int ShareFiles(const QString& target, uint64_t targetId, int targetKnown, int branch,
        const QStringList& paths, const std::vector<uint64_t>& ids, int known, const QString& comment, int&,
        QString&) override
    {
        return Record({"ShareFiles", target, N(targetId), N(targetKnown), N(branch), List(paths), List(ids),
            N(known), comment});
    }
    // An empty comment still takes its place in the line, which then ends with a space, as in
    // "ShareProject n $/Px 0 0 $/P 5 1 0 1 ".
    int ShareProject(const QString& name, const QString& target, uint64_t targetId, int targetKnown,
        const QString& source, uint64_t sourceId, int sourceKnown, int branch, int recursive,
        const QString& comment, int&, QString&) override
    {
        return Record({"ShareProject", name, target, N(targetId), N(targetKnown), source, N(sourceId),
            N(sourceKnown), N(branch), N(recursive), comment});
    }
    int BranchFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int known,
        const QString& comment, int&, QString&, COperationResultArray&) override
    {
        return Record({"BranchFiles", List(paths), List(ids), N(known), comment});
    }
    int BranchProject(const QString& path, uint64_t id, int known, int recursive, const QString& comment,
        int&, QString&) override
    {
        return Record({"BranchProject", path, N(id), N(known), N(recursive), comment});
    }
    // The comment stands before the size and the two times, so it is not the last part of this
    // line.
    int BranchSharedFiles(const QString& source, uint64_t id, int known, uint64_t version,
        const QString& target, uint64_t targetId, int targetKnown, const QString& comment, uint64_t size,
        uint64_t modified, uint64_t checkedIn, int&, QString&) override
    {
        return Record({"BranchSharedFiles", source, N(id), N(known), N(version), target, N(targetId),
            N(targetKnown), comment, N(size), N(modified), N(checkedIn)});
    }
    int BranchSharedProject(const QString& source, uint64_t id, int known, const QString& name,
        uint64_t version, const QString& target, uint64_t targetId, int targetKnown, const QString& comment,
        int&, QString&) override
    {
        return Record({"BranchSharedProject", source, N(id), N(known), name, N(version), target, N(targetId),
            N(targetKnown), comment});
    }
    // The two leading ids have no known flag of their own; only the target has one.
    int BranchTo(uint64_t first, uint64_t second, const QString& target, const QString& name,
        uint64_t targetId, int targetKnown, const QString& comment, int&, QString&) override
    {
        return Record({"BranchTo", N(first), N(second), target, name, N(targetId), N(targetKnown), comment});
    }
    int PinItem(const QString& path, uint64_t id, int known, uint64_t version, int&, QString&) override
    {
        return Record({"PinItem", path, N(id), N(known), N(version)});
    }
    int UnpinItem(const QString& path, uint64_t id, int known, int&, QString&) override
    {
        return Record({"UnpinItem", path, N(id), N(known)});
    }
    // The fetch hook runs before the call is recorded and whatever result is set to, so a test can
    // put a file at the local path before the worker looks for it. The digest is left out of the
    // line.
    int GetFile(const QString& path, uint64_t id, int known, const QString& local, const DigestBytes&,
        uint64_t modified, uint64_t checkedIn, uint64_t version, const CGetOptions& o, int&,
        QString&) override
    {
        if (fetch)
            fetch(local);
        return Record({"GetFile", path, N(id), N(known), local, N(modified), N(checkedIn), N(version),
            itemfakes::Get(o)});
    }
    // Empty unless a test sets it. Calling an empty std::function throws, hence the check in
    // GetFile.
    std::function<void(const QString& local)> fetch;
    // Hands out the labels even when result reports a failure.
    int GetItemLabels(
        const QString& path, uint64_t id, int known, CLabelRecordArray& out, int&, QString&) override
    {
        out = labels;
        return Record({"GetItemLabels", path, N(id), N(known)});
    }

private:
    // Joins the parts with single spaces and no quoting, so a comment or name containing blanks
    // cannot be told from several parts.
    int Record(const QStringList& parts)
    {
        calls << parts.join(u' ');
        return result;
    }
};

// Answers every question with the set values; the dialogs with an action run it once with the set
// choice and note whether it asked to close.
class ScriptedStructureDialogs : public IStructureDialogs
{
public:
    // Decides ConfirmDelete and Branch only. Rename, MoveTo and ShareTo run their action whatever
    // it says.
    bool confirm = true;
    int destroyPermanently = 0;
    QString comment = QStringLiteral("c");
    int recursive = 0;
    // Serves both Rename and AskNewName.
    QString newName = QStringLiteral("n");
    bool nameAccepted = true;
    QString target = QStringLiteral("$/Q");
    CShareToChoice shareChoice;
    QStringList asked; // what each dialog was opened with
    // One entry for each action that ran; true means the dialog may close. A Branch that was not
    // confirmed adds none.
    std::vector<bool> closed; // the actions' answers
    CLabelTargetItemArray labelTargets;
    QStringList messages;

    // Like a cancelled dialog, a refusal leaves the caller's destroy value alone.
    bool ConfirmDelete(const QStringList& items, int& destroy, QWidget*) override
    {
        asked << "Delete " + List(items);
        if (confirm)
            destroy = destroyPermanently;
        return confirm;
    }
    // Logs the recursive value the dialog was opened with but answers with the member, so a preset
    // and a choice that differ can both be checked.
    void Branch(
        bool project, int r, const std::function<bool(const QString&, int)>& branch, QWidget*) override
    {
        asked << QStringLiteral("Branch %1 %2").arg(project ? "project" : "files").arg(r);
        if (confirm)
            closed.push_back(branch(comment, recursive));
    }
    void Rename(const QString& name, const std::function<bool(const QString&)>& rename, QWidget*) override
    {
        asked << "Rename " + name;
        closed.push_back(rename(newName));
    }
    // The unnamed bool is not logged, so tests cannot see from here whether files or a project are
    // being moved.
    void MoveTo(bool, const QString& current, const std::function<bool(const QString&, const QString&)>& move,
        QWidget*) override
    {
        asked << "MoveTo " + current;
        closed.push_back(move(target, comment));
    }
    // Logged before the action runs, so a name question asked from inside it follows in the list:
    // "ShareTo ..." and then "NewName ...".
    void ShareTo(const CShareToRequest& request, const std::function<bool(const CShareToChoice&)>& share,
        QWidget*) override
    {
        asked << QStringLiteral("ShareTo %1 files%2 recursive%3")
                     .arg(request.currentProject)
                     .arg(request.files)
                     .arg(request.recursive)
                + (request.branchForm ? QStringLiteral(" branch") : QString());
        closed.push_back(share(shareChoice));
    }
    bool AskNewName(const QString& source, QString& name, QWidget*) override
    {
        asked << "NewName " + source;
        if (nameAccepted)
            name = newName;
        return nameAccepted;
    }
    // Holds the targets of the latest call only; each call replaces the ones before.
    void ShowLabelDialog(const CLabelTargetItemArray& targets, QWidget*) override
    {
        asked << "Label";
        labelTargets = targets;
    }
    // Logs just the number of labels, so their contents do not matter to a test.
    void ShowLabels(const QString& path, uint64_t id, const CLabelRecordArray& labels) override
    {
        asked << QStringLiteral("ShowLabels %1 %2 %3").arg(path).arg(id).arg(labels.size());
    }
    CViewEditChoice viewEditAnswer;
    bool viewEditOk = true;
    // The log shows the values the dialog was opened with, since it is written before the answer
    // replaces them. Only view, program and arguments are answered; the other fields of the choice
    // stay as they came.
    bool AskViewOrEdit(CViewEditChoice& choice, QWidget*) override
    {
        asked << QStringLiteral("ViewOrEdit %1 view%2 program[%3] args[%4] always%5 noEdit%6")
                     .arg(choice.itemPath)
                     .arg(choice.viewByDefault)
                     .arg(choice.program, choice.arguments)
                     .arg(choice.showAlways)
                     .arg(choice.disableEdit);
        if (viewEditOk) {
            choice.view = viewEditAnswer.view;
            choice.program = viewEditAnswer.program;
            choice.arguments = viewEditAnswer.arguments;
        }
        return viewEditOk;
    }
    void ShowMessage(const QString& text, bool error, QWidget*) override
    {
        messages << (error ? "error " : "warning ") + text;
    }
};

class RecordingViews : public IItemViews
{
public:
    // Selections and refreshes share one list, which lets a test check their order as well as
    // their number.
    QStringList shown;
    void SelectProjectInTree(const QString& project) override { shown << "select " + project; }
    void RefreshFileList() override { shown << "refresh"; }
};

} // namespace structurefakes
