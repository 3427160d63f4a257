/*
 * Supplies fakes for the two interfaces through which the history windows act, plus helpers that
 * format calls and build entries. Both classes work alike: a method appends a line to calls
 * through Record and then returns a preset member, so a test sets the members first, drives the
 * window and compares calls. Lines keep the order in which the methods were called, but each
 * object has its own list, so the order between workers and requests is not visible. Lookups in
 * the cached state leave no line.
 */
#pragma once

// Recording stand-ins for the history windows' workers and requests: every call is kept as one line
// "Name(arg, arg, ...)" so that tests compare the exact arguments in a table.

#include "dialogs/history/history_services.h"

#include <QStringList>

#include <map>

namespace historytest {

// Values are joined by a bare comma with no space and no quoting, so a pin is expected as
// "PinItem($/A/a.c,2,0,5)". An empty value leaves two commas side by side.
inline QString Args(std::initializer_list<QString> values)
{
    return QStringList(values).join(QStringLiteral(","));
}

// Takes unsigned values, so a negative int passed in is recorded as a huge number: -1 becomes
// 18446744073709551615.
inline QString N(uint64_t value)
{
    return QString::number(value);
}

// Does none of the work. Digests and parent widgets are not part of the recorded lines, so a test
// cannot check them here.
class RecordingWorkers : public IHistoryWorkers
{
public:
    bool ViewOrEditFile(int view, int second, int atVersion, const QString& project, const QString& file,
        uint64_t id, uint64_t version, const DigestBytes&, uint64_t t1, uint64_t t2, QWidget*) override
    {
        Record("ViewOrEditFile",
            {N(view), N(second), N(atVersion), project, file, N(id), N(version), N(t1), N(t2)});
        return true;
    }
    bool GetFileAtVersion(const QString& project, const QString& file, uint64_t version, uint64_t id,
        const DigestBytes&, uint64_t t1, uint64_t t2, QWidget*, int suppress) override
    {
        Record("GetFileAtVersion", {project, file, N(version), N(id), N(t1), N(t2), N(suppress)});
        return true;
    }
    bool GetProjectAtVersion(
        const QString& project, uint64_t id, uint64_t version, int flag, QWidget*) override
    {
        Record("GetProjectAtVersion", {project, N(id), N(version), N(flag)});
        return true;
    }
    bool GetProjectAtLabel(
        const QString& project, uint64_t id, uint64_t label, uint64_t root, int flag, QWidget*) override
    {
        Record("GetProjectAtLabel", {project, N(id), N(label), N(root), N(flag)});
        return true;
    }
    bool ViewProjectAtVersion(const QString& project, uint64_t id, uint64_t version, QWidget*) override
    {
        Record("ViewProjectAtVersion", {project, N(id), N(version)});
        return true;
    }
    bool CheckCompareTool() override
    {
        Record("CheckCompareTool", {});
        // Set compareToolExists to false to play a machine without a compare tool.
        return compareToolExists;
    }
    void CompareVersions(int isFile, const QString& path, uint64_t id, uint64_t version, QWidget*) override
    {
        Record("CompareVersions", {N(isFile), path, N(id), N(version)});
    }
    void CompareWithLabel(const QString& path, uint64_t id, const QString& label, QWidget*) override
    {
        Record("CompareWithLabel", {path, N(id), label});
    }
    void CompareServerFiles(const QString& p1, uint64_t id1, uint64_t v1, const QString& p2, uint64_t id2,
        uint64_t v2, int isFile, QWidget*) override
    {
        Record("CompareServerFiles", {p1, N(id1), N(v1), p2, N(id2), N(v2), N(isFile)});
    }
    void ShowProjectDifference(
        const CCompareSide& a, const QString& la, const CCompareSide& b, const QString& lb, QWidget*) override
    {
        // Each side becomes one argument with its six fields joined by colons, for example
        // "$/A:1:2:5:0:0", which keeps the two sides apart from their labels in the recorded line.
        auto side = [](const CCompareSide& s) {
            return QStringLiteral("%1:%2:%3:%4:%5:%6")
                .arg(s.path)
                .arg(s.kind)
                .arg(s.itemId)
                .arg(s.version)
                .arg(s.labelId)
                .arg(s.labelProjectId);
        };
        Record("ShowProjectDifference", {side(a), la, side(b), lb});
    }
    void ShowBranchDialogForFileVersion(const QString& path, uint64_t id, uint64_t version, uint64_t size,
        uint64_t t1, uint64_t t2, QWidget*) override
    {
        // The branch and label methods are recorded under shorter names than their own:
        // BranchFile, BranchProject, BranchLabel and Label. Expected lines must use these.
        Record("BranchFile", {path, N(id), N(version), N(size), N(t1), N(t2)});
    }
    void ShowBranchDialogForProjectVersion(
        const QString& path, uint64_t id, uint64_t version, QWidget*) override
    {
        Record("BranchProject", {path, N(id), N(version)});
    }
    void ShowBranchDialogForLabel(const QString& path, uint64_t label, uint64_t root, QWidget*) override
    {
        Record("BranchLabel", {path, N(label), N(root)});
    }
    bool ShowLabelDialogForVersion(
        const QString& name, uint64_t id, uint64_t version, int action, uint64_t key, QWidget*) override
    {
        Record("Label", {name, N(id), N(version), N(static_cast<uint64_t>(action)), N(key)});
        // False by default, as if the label dialog had been cancelled.
        return labelOk;
    }
    void AnnotateFile(const QString& path, uint64_t id, uint64_t version, QWidget*) override
    {
        Record("AnnotateFile", {path, N(id), N(version)});
    }
    // OK once with the set comment (when rollbackOk), as a dialog that then closes either way.
    bool ShowRollbackDialog(const QString& path, uint64_t version, QWidget*,
        const std::function<bool(const QString&)>& rollback) override
    {
        Record("ShowRollbackDialog", {path, N(version)});
        // With rollbackOk false the callback is not called at all, as after Cancel. Otherwise it
        // runs with the preset comment, and its own result is returned.
        return rollbackOk && rollback(rollbackComment);
    }
    void SelectProjectInTree(const QString& path) override { Record("SelectProjectInTree", {path}); }
    void RefreshFileList() override { Record("RefreshFileList", {}); }
    void WriteErrorLine(const QString& text) override { Record("WriteErrorLine", {text}); }

    void Record(const char* name, std::initializer_list<QString> args)
    {
        calls << QString::fromLatin1(name) + u'(' + Args(args) + u')';
    }

    QStringList calls;
    bool compareToolExists = true;
    bool labelOk = false;
    bool rollbackOk = true;
    QString rollbackComment = QStringLiteral("back");
};

// Answers from preset data. Most requests share the one succeed switch; GetAllUsers and
// RefreshProject return true regardless, and SaveComment has a switch of its own, so that a save
// can fail while the queries still work.
class RecordingRequests : public IHistoryRequests
{
public:
    bool GetFileHistory(const QString& path, uint64_t id, int known, const QStringList& users, int actions,
        int nonEmpty, const QString& text, const CHistorySortKeyArray& keys, uint64_t from, uint64_t to,
        CHistoryEntryArray& entries) override
    {
        // Users are joined by a bar to stay apart from the commas between arguments, and an empty
        // list gives an empty argument.
        Record("GetFileHistory",
            {path, N(id), N(known), users.join('|'), N(static_cast<uint64_t>(actions)), N(nonEmpty), text,
                Keys(keys), N(from), N(to)});
        // The output is filled before the result is returned, so the entries are handed over even
        // when succeed is false. The other methods with an output and the succeed result do the
        // same.
        entries = history;
        return succeed;
    }
    bool GetProjectHistory(const QString& path, uint64_t id, int known, int recursive,
        const QStringList& users, const QStringList& ext, const QStringList& subs, int actions, int nonEmpty,
        const QString& text, const CHistorySortKeyArray& keys, uint64_t from, uint64_t to,
        CHistoryEntryArray& entries) override
    {
        // The order is users, extensions, subs. The extensions "c", "" and "h" appear as "c||h",
        // so an empty piece stays visible.
        Record("GetProjectHistory",
            {path, N(id), N(known), N(recursive), users.join('|'), ext.join('|'), subs.join('|'),
                N(static_cast<uint64_t>(actions)), N(nonEmpty), text, Keys(keys), N(from), N(to)});
        entries = history;
        return succeed;
    }
    bool GetProjectHistoryByDate(const QString& path, uint64_t id, int known, uint64_t from, uint64_t to,
        CHistoryEntryArray& entries) override
    {
        Record("GetProjectHistoryByDate", {path, N(id), N(known), N(from), N(to)});
        entries = history;
        return succeed;
    }
    bool GetAllUsers(QStringList& names) override
    {
        Record("GetAllUsers", {});
        names = users;
        return true;
    }
    bool GetChangeSetInfo(uint64_t id, uint64_t key, CChangeSetItemArray& items) override
    {
        Record("GetChangeSetInfo", {N(id), N(key)});
        items = changeSet;
        return succeed;
    }
    bool SaveComment(uint64_t key, const QString& comment) override
    {
        Record("SaveComment", {N(key), comment});
        return saveSucceeds;
    }
    bool PinItem(const QString& path, uint64_t id, int known, uint64_t version) override
    {
        Record("PinItem", {path, N(id), N(known), N(version)});
        return succeed;
    }
    bool PinItemById(const QString& path, uint64_t label, uint64_t root, QString& newPath) override
    {
        Record("PinItemById", {path, N(label), N(root)});
        // The new path is whatever the test has put in returnedPath, and is empty by default.
        newPath = returnedPath;
        return succeed;
    }
    bool UnpinItem(const QString& path, uint64_t id, int known) override
    {
        Record("UnpinItem", {path, N(id), N(known)});
        return succeed;
    }
    bool UnpinItemById(const QString& path, uint64_t id, int known, QString& newPath) override
    {
        Record("UnpinItemById", {path, N(id), N(known)});
        newPath = returnedPath;
        return succeed;
    }
    bool Rollback(
        const QString& path, uint64_t id, int known, uint64_t version, const QString& comment) override
    {
        Record("Rollback", {path, N(id), N(known), N(version), comment});
        return succeed;
    }
    bool RefreshProject(const QString& path, uint64_t id, int known) override
    {
        Record("RefreshProject", {path, N(id), N(known)});
        return true;
    }
    bool GetProjectItemsByLabel(uint64_t label, uint64_t root, CServerItemInfoArray& items) override
    {
        Record("GetProjectItemsByLabel", {N(label), N(root)});
        items = labelItems;
        return succeed;
    }
    // Cache lookups answer from the maps below. An unknown id gives an empty path and an unknown
    // path gives id 0.
    QString FindFilePathById(uint64_t id) override { return pathsById.value(id); }
    // Here -1 means the path is not in the cache, which keeps it apart from a cached state of 0.
    int CachedFileState(const QString& path) override { return states.contains(path) ? states.at(path) : -1; }
    uint64_t CachedFileId(const QString& path) override { return idsByPath.value(path); }
    QString CurrentProject() override { return currentProject; }
    bool CachedProjectId(const QString& path, uint64_t& id) override
    {
        // For an unknown project the id is left as the caller had it, so the result has to be
        // looked at first.
        if (!cachedProjects.contains(path))
            return false;
        id = cachedProjects.value(path);
        return true;
    }

    // Writes each key as its kind number followed by a or d for the direction, with a space
    // between keys: kind 2 descending, then kind 1 ascending, gives "2d 1a".
    static QString Keys(const CHistorySortKeyArray& keys)
    {
        QStringList parts;
        for (const CHistorySortKey& key : keys)
            parts << QStringLiteral("%1%2").arg(key.kind).arg(key.ascending ? "a" : "d");
        return parts.join(' ');
    }
    void Record(const char* name, std::initializer_list<QString> args)
    {
        calls << QString::fromLatin1(name) + u'(' + Args(args) + u')';
    }

    QStringList calls;
    // Both switches start as true, so a test sets them only to play a failure.
    bool succeed = true;
    bool saveSucceeds = true;
    CHistoryEntryArray history;
    QStringList users;
    CChangeSetItemArray changeSet;
    CServerItemInfoArray labelItems;
    QString returnedPath;
    QMap<uint64_t, QString> pathsById;
    // Filled by the test, like the other maps; nothing the requests do changes them.
    std::map<QString, int> states;
    QMap<QString, uint64_t> idsByPath;
    QMap<QString, uint64_t> cachedProjects;
    QString currentProject;
};

// A history entry as the server lists it.
inline CHistoryEntry Entry(const QString& name, uint64_t id, uint64_t version, int actionCode,
    bool project = false, uint64_t first = 0, uint64_t key = 0)
{
    // The parameters first and key end up in value1 and versionKey; user, times and size are the
    // same for every entry.
    CHistoryEntry e;
    e.itemName = name;
    e.itemId = id;
    e.version = version;
    e.actionCode = actionCode;
    e.flag2 = project ? 1 : 0;
    e.value1 = first;
    e.versionKey = key;
    e.user = QStringLiteral("alice");
    // Any action code other than the label one gets the text "Checked in".
    e.actionText
        = actionCode == HistoryActionLabel ? QStringLiteral("Labeled") : QStringLiteral("Checked in");
    // Ten million units per version, which is one second in file time, so a higher version is also
    // the later one. Version 5 gives 133000000050000000.
    e.actionDate = 133000000000000000ULL + version * 10000000ULL;
    // Three different numbers, so that arguments passed in the wrong order show up in a recorded
    // line.
    e.itemTime1 = 11;
    e.itemTime2 = 22;
    e.size = 33;
    return e;
}

} // namespace historytest
