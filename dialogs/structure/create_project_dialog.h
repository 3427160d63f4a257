#pragma once

#include "dialogs/kit/kv_dialog.h"

class CCommentBox;
class CMainFrame;
class QCheckBox;
class QLineEdit;
class QPushButton;

// Create Project: the name and comments of a new sub-project of the directory cache's current project.
// The dialog creates it through the progress runner and closes only when that succeeded (the project
// is then selected in the tree again); a refused name or a failed request keeps it open.
class CDialogCreateProject : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 156;
    static constexpr int MaxNameLength = 256;
    static constexpr int MaxCommentLength = 1600;

    CDialogCreateProject(CMainFrame& frame, QWidget* parent);

private:
    void OnOK();

    CMainFrame& m_frame;
    QLineEdit* m_name = nullptr;
    CCommentBox* m_comment = nullptr;
    QPushButton* m_ok = nullptr;
};

// Delete: lists the items about to be deleted (all selected), offers "Destroy permanently" and asks a
// last question; No ends the dialog as cancelled.
class CDialogDelete : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 138;

    CDialogDelete(const QStringList& items, QWidget* parent);
    bool DestroyPermanently() const;

private:
    void OnOK();

    QCheckBox* m_destroy = nullptr;
};
