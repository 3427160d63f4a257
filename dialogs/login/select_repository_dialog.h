#pragma once

#include "connection/repository_info.h"
#include "dialogs/kit/kv_dialog.h"

class CMainFrame;
class QListWidget;

// Repositories: the user picks one of the repositories the login reported. With select-on-server set,
// OK opens the repository on the server through the progress runner and the dialog ends only when the
// server accepted it; a refusal shows the server's message and keeps the dialog open.
class CDialogSelectRepository : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 476;

    CDialogSelectRepository(CMainFrame& frame, QWidget* parent);
    // Before exec: the list, whether OK opens the choice on the server, and the name to preselect.
    void SetRepositories(
        const CRepositoryInfoArray& repositories, bool selectOnServer, const QString& current);
    // After OK: the chosen repository.
    QString RepositoryName() const { return m_repositoryName; }

private:
    void OnOK();

    CMainFrame& m_frame;
    QListWidget* m_list = nullptr;
    bool m_selectOnServer = false;
    QString m_repositoryName;
};
