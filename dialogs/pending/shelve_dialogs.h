#pragma once

#include "connection/request_records.h"
#include "dialogs/kit/kv_dialog.h"
#include "foundation/request_item_records.h"

#include <vector>

class CCheckListCtrl;
class CCommentBox;
class CMainFrame;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The folder part of a server or local path as the shelve lists show it: the text before the last '/'
// (or, without one, the last '\'), the separator kept after a one-character folder ("$/").
QString ShelveFolderPart(const QString& path);

// Shelve: the user's pending check-ins with check boxes, a shelveset name and a comment; Shelve runs
// the shelve operation through the progress runner and closes only when it succeeded. With "Preserve
// Pending Changes Locally" cleared the operation also undoes the shelved check outs. Files checked out
// on another computer are listed but cannot be checked: their changes are not here to shelve.
class CDialogShelve : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 521;
    static constexpr int MaxNameLength = 512;
    static constexpr int MaxCommentLength = 2048;

    CDialogShelve(CMainFrame& frame, QWidget* parent);

    // All pending records, those to check at the start (by item id) and the comment; before exec.
    void SetRecords(
        const CPendingCheckinArray& records, const CPendingCheckinArray& toCheck, const QString& comment);

    CCheckListCtrl* List() const { return m_list; }
    QStringList CheckedServerPaths() const { return m_checkedServerPaths; }
    static QString RowTooltip(const CPendingCheckin& record);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    void Collect();
    void UpdateShelveButton();
    void OnRefresh();
    void OnShelve();

    CMainFrame& m_frame;
    CPendingCheckinArray m_records;
    CPendingCheckinArray m_toCheck;
    QString m_computerName;
    QStringList m_checkedServerPaths;
    QStringList m_checkedLocalPaths;
    std::vector<uint64_t> m_checkedIds;
    bool m_filling = false;
    bool m_filled = false;
    QLineEdit* m_name = nullptr;
    CCommentBox* m_comment = nullptr;
    CCheckListCtrl* m_list = nullptr;
    QCheckBox* m_preserve = nullptr;
    QPushButton* m_shelve = nullptr;
};

// Shelveset Details: one shelveset's name, user, date, comment and files with check boxes; the caller
// unshelves the checked files after OK, keeping the shelveset on the server when asked. Runs nothing.
class CDialogShelveDetails : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 524;

    CDialogShelveDetails(const CShelvesetRecord& shelveset, QWidget* parent);

    bool PreserveOnServer() const;
    const CShelvedItemRecordArray& CheckedFiles() const { return m_checked; }
    CCheckListCtrl* List() const { return m_list; }
    static QString FileTooltip(const CShelvedItemRecord& file);

private:
    void Collect();

    CShelvesetRecord m_shelveset;
    CShelvedItemRecordArray m_checked;
    bool m_filling = false;
    CCheckListCtrl* m_list = nullptr;
    QCheckBox* m_preserve = nullptr;
    QPushButton* m_unshelve = nullptr;
};

// A shelveset or file time as the shelve dialogs show it, in local time.
QString ShelveDateText(uint64_t fileTime);
