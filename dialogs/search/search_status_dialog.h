#pragma once

#include "dialogs/kit/kv_dialog.h"

class QButtonGroup;
class QLineEdit;

// Search for Status: asks whether to list every checked-out file or those of one user, and where to
// search. The status choice and the area of the last OK are remembered while the program runs (the
// caller's area preset shows only until one is remembered); the user box always starts with the
// logged-in user's name and is enabled only for "files checked out to". User-interface thread.
class CDialogSearchStatus : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 310;

    // area: the caller's preset (1 when the option "Recursive" is set, else 0).
    CDialogSearchStatus(int area, const QString& loggedInUser, QWidget* parent);

    QString UserName() const;
    // 0 every checked-out file, 1 files checked out to the named user.
    int StatusChoice() const;
    // 0 current project only, 1 with its sub-projects, 2 all projects.
    int SearchArea() const;
    int Refresh() const { return 1; }

    // Forgets the remembered choices (a new run of the program).
    static void ForgetRememberedChoices();

private:
    void OnStatusClicked();
    void OnOK();

    QButtonGroup* m_status = nullptr;
    QButtonGroup* m_area = nullptr;
    QLineEdit* m_user = nullptr;
};
