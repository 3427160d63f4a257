#pragma once

#include "connection/request_records.h"
#include "foundation/shared_records.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What the Share to dialog is opened with: the current project (where its tree starts), whether it
// shares the selected files (Recursive hidden) and the option "Recursive" for its box.
struct CShareToRequest
{
    QString currentProject;
    bool files = false;
    int recursive = 0;
    // The branch form: a file (files) or a project at a version or label branched into the target.
    bool branchForm = false;
};

// What the Share to dialog hands to its action: the chosen target, the comment and the two boxes.
struct CShareToChoice
{
    QString target;
    QString comment;
    int branchAfterShare = 0;
    int recursive = 0;
};

// What the View or Edit dialog is opened with and, after OK, what the user chose: view (else check out
// and edit) and the program with its arguments (both empty: the desktop's default program).
struct CViewEditChoice
{
    QString itemPath;
    bool viewByDefault = true;
    QString program;
    QString arguments;
    bool showAlways = true;
    bool disableEdit = false;
    // after OK
    bool view = true;
};

// The dialogs of the structure commands. The Rename, Move to and Share to dialogs stay open until
// their action (run by the commands, with the values the user chose) reports success: the action
// returns true to close the dialog. The others are plain questions: they change values only after
// OK and return whether they ended with OK. The dialogs layer implements it; tests script it.
// User-interface thread, between operations.
class IStructureDialogs
{
public:
    virtual ~IStructureDialogs() = default;

    // The Delete dialog over the items; after OK (the user confirmed) the destroy permanently choice.
    virtual bool ConfirmDelete(const QStringList& items, int& destroyPermanently, QWidget* parent) = 0;
    // The Branch dialog, for the current project when project is true (its Recursive box starts at
    // recursive, the option "Recursive") else for the selected files (Recursive disabled); branch gets
    // the comment and the recursive choice.
    virtual void Branch(bool project, int recursive,
        const std::function<bool(const QString& comment, int recursive)>& branch, QWidget* parent)
        = 0;
    // The Rename dialog, starting with name; rename gets the new name, trimmed, not empty.
    virtual void Rename(
        const QString& name, const std::function<bool(const QString& newName)>& rename, QWidget* parent)
        = 0;
    // The Move to dialog with its project tree on the current project; files: the selected files are
    // moved, else the current project itself.
    virtual void MoveTo(bool files, const QString& currentProject,
        const std::function<bool(const QString& target, const QString& comment)>& move, QWidget* parent)
        = 0;
    virtual void ShareTo(const CShareToRequest& request,
        const std::function<bool(const CShareToChoice& choice)>& share, QWidget* parent)
        = 0;
    // The New Name dialog, proposing the last name of the source path; after OK the name, trimmed
    // and accepted by the project name check.
    virtual bool AskNewName(const QString& sourcePath, QString& name, QWidget* parent) = 0;
    // The Label dialog over the targets: it asks for the label and applies it itself.
    virtual void ShowLabelDialog(const CLabelTargetItemArray& targets, QWidget* parent) = 0;
    // A modeless Show Labels window for the item; each call opens another.
    virtual void ShowLabels(const QString& path, uint64_t itemId, const CLabelRecordArray& labels) = 0;
    // The View or Edit dialog; it stores its show-always box in the options itself.
    virtual bool AskViewOrEdit(CViewEditChoice& choice, QWidget* parent) = 0;
    // A message box with the product caption: a warning, or an error when error is true.
    virtual void ShowMessage(const QString& text, bool error, QWidget* parent) = 0;
};
