#pragma once

#include "commands/web_deploy_worker.h"
#include "dialogs/kit/kv_dialog.h"

class CCheckListCtrl;
class CRegistryStore;
class CSecretStore;
class QCheckBox;
class QPushButton;

// Deploy: lists every deploy target (one row per item and location, in the given order) with a check
// box each, and asks whether deployed files are made writable. A click on the box of one of several
// selected rows gives all of them its new state; OK is enabled only while a row is checked. OK hands
// back the checked targets in row order and stores "Only show this dialog when the Shift key is down"
// as the option "Command On Tree Deploy" (its opposite); Close stores nothing.
// User-interface thread, modal.
class CDialogDeploy : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 240;

    // items are the server paths being deployed; they make the caption.
    CDialogDeploy(CDeployTargetArray targets, const QStringList& items, int makeWritable,
        CRegistryStore& userHive, CSecretStore& secrets, QWidget* parent);

    const CDeployTargetArray& ChosenTargets() const { return m_chosen; }
    int MakeWritable() const { return m_makeWritable; }

private:
    void OnOk();
    void UpdateOk();

    CDeployTargetArray m_targets;
    CDeployTargetArray m_chosen;
    int m_makeWritable = 0;
    CRegistryStore& m_userHive;
    CSecretStore& m_secrets;
    CCheckListCtrl* m_list = nullptr;
    QCheckBox* m_writable = nullptr;
    QCheckBox* m_shiftOnly = nullptr;
    QPushButton* m_ok = nullptr;
};
