#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What the Get dialog is opened with, and what it gives back after OK (the same members, changed by
// the user, and the local target). Modes: 0 one file, 1 several items, 2 a project, 3 a project at a
// version or label. replaceWritable is 1 Ask, 2 Replace, 3 Skip, 4 Merge (0: none chosen).
struct CGetDialogValues
{
    int mode = 0;
    QString itemPath;
    QString defaultFolder;
    QString fileName;
    int makeWritable = 0;
    int showAlways = 1;
    int setFileTime = 0;
    int replaceWritable = 1;
    int endOfLine = 0;
    int recursive = 0;
    bool targetFixed = false;
    // after OK
    QString localPath;
    int buildTree = 0;
};

// The Check Out dialog's values; modes 0 one file, 1 several items, 2 a project.
struct CCheckOutDialogValues
{
    int mode = 0;
    QString itemPath;
    QString defaultFolder;
    QString fileName;
    int replaceWritable = 1;
    int setFileTime = 0;
    int endOfLine = 0;
    int exclusiveLock = 0;
    int showAlways = 1;
    int disableNoLocalCopy = 0;
    int recursive = 0;
    int dontGetLocalCopy = 0;
    bool targetFixed = false;
    // after OK
    QString localPath;
    QString comment;
    int buildTree = 0;
};

// The Check In dialog's values; modes 0 one file, 1 several items, 2 a project. With fixed set the
// source cannot be edited; fixedFolder stands in for a project's missing working folder.
struct CCheckInDialogValues
{
    int mode = 0;
    QString itemPath;
    QStringList itemNames;
    int keepCheckedOut = 0;
    int removeLocalCopy = 0;
    int recursive = 0;
    bool fixed = false;
    QString fixedFolder;
    bool clearSource = false;
    // after OK
    QString comment;
    QString localPath; // the local source, valid when AskCheckIn returned true
    int overrideWorkingFolders = 0;
};

// The Undo Check Out dialog's values; localCopy 0 Leave, 1 Replace, 2 Delete.
struct CUndoCheckOutDialogValues
{
    int mode = 0;
    QString itemPath;
    QString fileName;
    int localCopy = 1;
    int showAlways = 1;
    int recursive = 0;
    // after OK
    int overrideWorkingFolders = 0;
};

// The option dialogs of the item commands, as the commands open them: each is modal over parent,
// changes values only when it ends with OK and returns whether it did. The dialogs layer implements
// it; tests script it. A dialog with a show-dialog box stores the user's choice in the options itself.
// User-interface thread, between operations (the Check In dialog reads the directory cache).
class IItemCommandDialogs
{
public:
    virtual ~IItemCommandDialogs() = default;
    virtual bool AskGet(CGetDialogValues& values, QWidget* parent) = 0;
    virtual bool AskCheckOut(CCheckOutDialogValues& values, QWidget* parent) = 0;
    // True after OK with a local source; false on Cancel, or when a working folder was needed for the
    // source and none was set.
    virtual bool AskCheckIn(CCheckInDialogValues& values, QWidget* parent) = 0;
    virtual bool AskUndoCheckOut(CUndoCheckOutDialogValues& values, QWidget* parent) = 0;
    // The Set Working Folder dialog for the project (the user agreed to set one).
    virtual void SetWorkingFolder(const QString& projectPath, QWidget* parent) = 0;
};
