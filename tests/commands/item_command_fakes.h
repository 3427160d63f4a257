/*
 * Lets tests of the item commands run without a server or a user. A command asks
 * ScriptedItemDialogs for its options, the hook of that dialog may edit them, and the command then
 * passes the outcome to RecordingRunner, which turns the call into a line of text for the test to
 * compare. ScriptedBoxes answers the questions asked on the way. The formatting helpers are
 * shared, so lists and get options look the same in every recorded line; changing one changes the
 * expected texts of the tests.
 */
#pragma once
// Fakes for the item commands: a runner that records each call argument by argument and answers with a
// set result, and option dialogs that record what they were opened with and answer from a script.

#include "commands/item_dialogs.h"
#include "commands/item_runner.h"
#include "foundation/message_service.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace itemfakes {

// Message boxes that record their texts and answer from a script, Cancel once it runs out.
class ScriptedBoxes : public IMessageService
{
public:
    // Caption, style and the default button are dropped, so a test can tell boxes apart only by
    // their text.
    int ShowMessageBox(QObject*, const QString&, const QString& text, unsigned, int) override
    {
        texts << text;
        // The front answer is copied before it is popped. With the script used up, each further
        // box gets Cancel, so an unexpected question is not agreed to.
        const int answer = answers.empty() ? MessageBoxResult::Cancel : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    QStringList texts;
    std::deque<int> answers;
};

// The brackets keep an empty list visible as [] and mark where a list ends inside a line joined by
// blanks. Two items become [a,b].
inline QString List(const QStringList& items)
{
    return u'[' + items.join(u',') + u']';
}

// Turns the numbers into texts and goes through the other overload, so {11,12} reads [11,12].
inline QString List(const std::vector<uint64_t>& values)
{
    QStringList texts;
    for (const uint64_t value : values)
        texts << QString::number(value);
    return List(texts);
}

// The order is makeWritable, compareMode, eolStyle, modifiedFileAction and fileTimeMode, so
// "get{w1 c0 e2 m3 t1}" means writable, compare mode 0, line end style 2, modified file action 3
// and file time mode 1.
inline QString Get(const CGetOptions& o)
{
    return QStringLiteral("get{w%1 c%2 e%3 m%4 t%5}")
        .arg(o.makeWritable)
        .arg(o.compareMode)
        .arg(o.eolStyle)
        .arg(o.modifiedFileAction)
        .arg(o.fileTimeMode);
}

// Each call becomes one line: the method and its inputs in the runner's order.
class RecordingRunner : public IItemRunner
{
public:
    QStringList calls;
    // Returned by each call until a test changes it; 0 is success, and a test sets another value
    // to play a failure.
    int result = 0;
    // Copied into the caller's cancelled flag on every call, apart from result, so a test can
    // combine the two as it needs.
    int cancelledAnswer = 0;

    // The message and the result rows are unnamed because they are left untouched here and in the
    // methods below: a command sees only the return value and the cancelled flag.
    int GetFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int known,
        const QStringList& local, const CGetOptions& options, int& cancelled, QString&,
        COperationResultArray&) override
    {
        return Record(cancelled, {"GetFiles", List(paths), List(ids), N(known), List(local), Get(options)});
    }
    int GetFilesAtVersions(const QStringList& paths, const std::vector<uint64_t>& ids,
        const std::vector<uint64_t>& versions, int known, const QStringList& local,
        const CGetOptions& options, int& cancelled, QString&, COperationResultArray&) override
    {
        // The versions stand directly after the ids, so the two lists can be compared place by
        // place in the recorded line.
        return Record(cancelled,
            {"GetFilesAtVersions", List(paths), List(ids), List(versions), N(known), List(local),
                Get(options)});
    }
    int GetFile(const QString& path, uint64_t id, int known, const QString& local, const DigestBytes& digest,
        uint64_t modificationTime, uint64_t checkInTime, uint64_t version, const CGetOptions& options,
        int& cancelled, QString&) override
    {
        // Only the first byte of the digest is recorded. That is enough to tell test digests apart
        // if they differ in that byte, and a difference further on does not show.
        return Record(cancelled,
            {"GetFile", path, N(id), N(known), local, N(digest[0]), N(modificationTime), N(checkInTime),
                N(version), Get(options)});
    }
    int GetProject(const QString& project, uint64_t id, int known, const QString& folder, int recursive,
        int buildTree, const CGetOptions& options, int& cancelled, QString&, COperationResultArray&) override
    {
        return Record(cancelled,
            {"GetProject", project, N(id), N(known), folder, N(recursive), N(buildTree), Get(options)});
    }
    int GetProjectAtVersion(const QString& project, uint64_t id, int known, const QString& folder,
        uint64_t version, int recursive, const CGetOptions& options, int& cancelled, QString&,
        COperationResultArray&) override
    {
        // The version comes after the folder and before the recursive flag, unlike the file forms,
        // where versions follow the ids.
        return Record(cancelled,
            {"GetProjectAtVersion", project, N(id), N(known), folder, N(version), N(recursive),
                Get(options)});
    }
    // There is no item id and no known flag in this form: the two numbers lead the line and the
    // project path follows them.
    int GetProjectByLabel(uint64_t first, uint64_t second, const QString& project, const QString& folder,
        int recursive, const CGetOptions& options, int& cancelled, QString&, COperationResultArray&) override
    {
        return Record(cancelled,
            {"GetProjectByLabel", N(first), N(second), project, folder, N(recursive), Get(options)});
    }
    int CheckOutFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int known,
        const QStringList& local, int exclusive, const QString& comment, int dontGet,
        const CGetOptions& options, int& cancelled, QString&, COperationResultArray&) override
    {
        // Exclusive stands before the comment here, while CheckOutProject below has the comment
        // first. Expected lines cannot be copied from one to the other.
        return Record(cancelled,
            {"CheckOutFiles", List(paths), List(ids), N(known), List(local), N(exclusive), comment,
                N(dontGet), Get(options)});
    }
    int CheckOutProject(const QString& project, uint64_t id, int known, const QString& folder,
        const QString& comment, int exclusive, int dontGet, int recursive, int buildTree,
        const CGetOptions& options, int& cancelled, QString&, COperationResultArray&) override
    {
        return Record(cancelled,
            {"CheckOutProject", project, N(id), N(known), folder, comment, N(exclusive), N(dontGet),
                N(recursive), N(buildTree), Get(options)});
    }
    int UndoCheckOutFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int known,
        const QStringList& local, int localCopy, int changedMode, int readOnly, const CGetOptions& options,
        int& cancelled, QString&, COperationResultArray&) override
    {
        return Record(cancelled,
            {"UndoCheckOutFiles", List(paths), List(ids), N(known), List(local), N(localCopy), N(changedMode),
                N(readOnly), Get(options)});
    }
    int UndoCheckOutProject(const QString& project, uint64_t id, int known, const QString& folder,
        int recursive, int overrideFolders, int localCopy, int changedMode, int readOnly,
        const CGetOptions& options, int& cancelled, QString&, COperationResultArray&) override
    {
        // Takes the same last four values as the file form, with recursive and overrideFolders
        // placed ahead of them.
        return Record(cancelled,
            {"UndoCheckOutProject", project, N(id), N(known), folder, N(recursive), N(overrideFolders),
                N(localCopy), N(changedMode), N(readOnly), Get(options)});
    }
    int CheckInFiles(const QStringList& paths, const std::vector<uint64_t>& ids, int known,
        const QStringList& local, int keep, int remove, int compare, int eol, int readOnly, int fileTime,
        int unchanged, const QString& comment, int& cancelled, QString&, COperationResultArray&,
        const QString& chosenFolder) override
    {
        // The chosen folder comes last, as in the signature, and is bracketed so that an empty one
        // shows as [] and not as a trailing blank.
        return Record(cancelled,
            {"CheckInFiles", List(paths), List(ids), N(known), List(local), N(keep), N(remove), N(compare),
                N(eol), N(readOnly), N(fileTime), N(unchanged), comment, "[" + chosenFolder + "]"});
    }
    int CheckInProject(const QString& project, uint64_t id, int known, const QString& source, int recursive,
        int overrideFolders, int keep, int remove, int compare, int eol, int readOnly, int fileTime,
        int unchanged, const QString& comment, int& cancelled, QString&, COperationResultArray&) override
    {
        // Compared with CheckInFiles, recursive and overrideFolders are added before keep, and
        // there is no chosen folder at the end.
        return Record(cancelled,
            {"CheckInProject", project, N(id), N(known), source, N(recursive), N(overrideFolders), N(keep),
                N(remove), N(compare), N(eol), N(readOnly), N(fileTime), N(unchanged), comment});
    }

private:
    // Takes int flags as well as ids. A negative int would be widened to uint64_t, so -1 would be
    // recorded as 18446744073709551615.
    static QString N(uint64_t value) { return QString::number(value); }
    // Common end of all runner methods: it appends the line, sets the cancelled flag and gives
    // back the set result. The call is recorded even when the result is a failure, so tests can
    // also check what was attempted.
    int Record(int& cancelled, const QStringList& parts)
    {
        // The parts are joined by one blank, so an empty text such as a missing comment leaves two
        // blanks in a row, which the expected line must contain as well.
        calls << parts.join(u' ');
        cancelled = cancelledAnswer;
        return result;
    }
};

// Records the values each dialog was opened with; answer decides OK, change edits the values first.
class ScriptedItemDialogs : public IItemCommandDialogs
{
public:
    // One switch for all four option dialogs. Set to false, it cancels each of them and none of
    // the change hooks runs.
    bool answer = true;
    std::function<void(CGetDialogValues&)> changeGet;
    std::function<void(CCheckOutDialogValues&)> changeCheckOut;
    std::function<void(CCheckInDialogValues&)> changeCheckIn;
    std::function<void(CUndoCheckOutDialogValues&)> changeUndo;
    // Stands for what the user does in the working folder dialog. That dialog returns nothing, so
    // a command can notice the outcome only through what this hook changes, such as the cache.
    std::function<void(const QString&)> setWorkingFolder;
    QStringList shown;

    bool AskGet(CGetDialogValues& v, QWidget*) override
    {
        // The line is written before the hook edits the values, so it holds what the command
        // proposed and not what the user chose. The three texts go into one arg call, so a "%3"
        // inside the path is not taken for the place of the next text.
        shown << QStringLiteral("Get %1 %2 %3 %4 show%5 rec%6 fixed%7")
                     .arg(v.mode)
                     .arg(v.itemPath, v.defaultFolder, v.fileName)
                     .arg(v.showAlways)
                     .arg(v.recursive)
                     .arg(v.targetFixed);
        // A test that sets no hook accepts the proposed values as they are. The hook works on the
        // caller's own object, so its edits are what the command goes on with.
        if (answer && changeGet)
            changeGet(v);
        return answer;
    }
    bool AskCheckOut(CCheckOutDialogValues& v, QWidget*) override
    {
        // nolocal shows disableNoLocalCopy, so a 1 there means that the choice is disabled, not
        // that it was taken.
        shown << QStringLiteral("CheckOut %1 %2 %3 %4 show%5 nolocal%6 rec%7")
                     .arg(v.mode)
                     .arg(v.itemPath, v.defaultFolder, v.fileName)
                     .arg(v.showAlways)
                     .arg(v.disableNoLocalCopy)
                     .arg(v.recursive);
        if (answer && changeCheckOut)
            changeCheckOut(v);
        return answer;
    }
    bool AskCheckIn(CCheckInDialogValues& v, QWidget*) override
    {
        // The selected names go through List, so a check in of several files reads [a.txt,b.txt]
        // and one without names reads [].
        shown << QStringLiteral("CheckIn %1 %2 %3 keep%4 remove%5 rec%6 fixed%7")
                     .arg(v.mode)
                     .arg(v.itemPath, List(v.itemNames))
                     .arg(v.keepCheckedOut)
                     .arg(v.removeLocalCopy)
                     .arg(v.recursive)
                     .arg(v.fixed);
        if (answer && changeCheckIn)
            changeCheckIn(v);
        return answer;
    }
    bool AskUndoCheckOut(CUndoCheckOutDialogValues& v, QWidget*) override
    {
        // No default folder is recorded for this dialog; the file name follows the item path
        // directly.
        shown << QStringLiteral("Undo %1 %2 %3 copy%4 show%5 rec%6")
                     .arg(v.mode)
                     .arg(v.itemPath, v.fileName)
                     .arg(v.localCopy)
                     .arg(v.showAlways)
                     .arg(v.recursive);
        if (answer && changeUndo)
            changeUndo(v);
        return answer;
    }
    void SetWorkingFolder(const QString& project, QWidget*) override
    {
        // Without a hook the call does nothing and leaves no trace in shown, so a test that
        // expects this dialog has to set one.
        if (setWorkingFolder)
            setWorkingFolder(project);
    }
};

} // namespace itemfakes
