#pragma once

#include "connection/request_records.h"
#include "dialogs/kit/kv_dialog.h"
#include "operations/local_path_routines.h"

#include <functional>

class CCheckListCtrl;
class CMainFrame;
class QLineEdit;
class QPushButton;

// Where each shelved file goes: into the working folder of the nearest project the directory cache
// knows, with the project names between that project and the file's own folder as sub-folders. Every
// name from the server becomes a local path component only through the name checks; a name that fails
// them stops the whole unshelve (message set), as does a project that has no working folder (message
// empty: the user declined to set one). Files are visited sorted by server path without regard to case.
struct CUnshelveTargetLookup
{
    std::function<bool(const QString& projectPath)> projectKnown;
    // The project's working folder, asking for one when it has none; empty when it still has none.
    std::function<QString(const QString& projectPath)> ensureWorkingFolder;
};
bool BuildUnshelveTargets(const CShelvedItemRecordArray& files, const CUnshelveTargetLookup& lookup,
    CKeyedTextArray& targets, QString& message);

// Unshelve: the shelvesets of a user (found again for any user name), their deletion, a look at one
// shelveset's files (Shelveset Details, which can unshelve some of them and drop the shelveset) and the
// unshelve of a whole shelveset into the working folders, keeping it on the server. Ends with OK only
// after a successful unshelve. Runs its operations through the progress runner.
class CDialogUnshelve : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 523;

    CDialogUnshelve(CMainFrame& frame, QWidget* parent);

    // Before exec: the user whose shelvesets are listed, and those shelvesets.
    void SetShelvesets(const QString& userName, const CShelvesetRecordArray& shelvesets);
    CCheckListCtrl* List() const { return m_list; }

private:
    void Fill();
    void SelectFirst();
    void OnSelectionChanged();
    void Search();
    void OnFind();
    void OnDelete();
    void OnDetails();
    void OnDoubleClick();
    void OnUnshelve();
    bool Unshelve(const CShelvedItemRecordArray& files, bool preserve);
    void EnableButtons(bool details, bool remove, bool unshelve);

    CMainFrame& m_frame;
    QString m_userName;
    CShelvesetRecordArray m_shelvesets;
    CShelvesetRecord m_selected;
    QLineEdit* m_user = nullptr;
    CCheckListCtrl* m_list = nullptr;
    QPushButton* m_details = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_unshelve = nullptr;
};
