#pragma once

#include "dialogs/kit/kv_dialog.h"
#include "foundation/request_item_records.h"

class QCheckBox;
class QTreeWidget;

// "Login Log": the user's recent logins as the server reports them, newest first: when, from which
// kind of client, address and host, and whether the login succeeded. Modal; Close is the default
// button. User-interface thread only.
class CDialogLoginLog : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 474;

    explicit CDialogLoginLog(QWidget* parent);

    // Before exec: whether to show "Don't show this dialog next time", and the records.
    void SetLogins(int showCheckBox, CLoginLogEntryArray logins);

    static QString ClientTypeName(int clientType);
    QTreeWidget* List() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetupColumns();
    void FillList();

    CLoginLogEntryArray m_logins;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_dontShow = nullptr;
};
