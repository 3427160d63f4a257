/*
 * Offers repository names in a sorted list and, depending on the flag given to SetRepositories,
 * either has the server select the chosen one or just keeps the name. With server selection the
 * dialog is accepted only after the server call succeeded and the name was put on the frame and
 * into the settings. SetRepositories has to come before exec, since it fills the list.
 */
#include "dialogs/login/select_repository_dialog.h"

#include "foundation/message_service.h"
#include "mainwindow/main_frame.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_registry_settings.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

CDialogSelectRepository::CDialogSelectRepository(CMainFrame& frame, QWidget* parent)
    : CKVDialog(TemplateId, QSize(216, 117), parent)
    , m_frame(frame)
{
    setWindowTitle(QStringLiteral("Repositories"));
    Add<QLabel>(0, 7, 6, 102, 8, QStringLiteral("Select a repository:"));
    m_list = Add<QListWidget>(1417, 7, 17, 202, 73);
    // Sorting means that rows do not follow the order of the array, so SetRepositories looks for
    // the current repository by its text.
    m_list->setSortingEnabled(true);
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* close = MakeButton(1135, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("Help"));
    Place(ok, 48, 96, 50, 14);
    Place(close, 103, 96, 50, 14);
    Place(help, 159, 96, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogSelectRepository::OnOK);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CDialogSelectRepository::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogSelectRepository::RequestHelp);
}

void CDialogSelectRepository::SetRepositories(
    const CRepositoryInfoArray& repositories, bool selectOnServer, const QString& current)
{
    m_selectOnServer = selectOnServer;
    m_repositoryName = current;
    m_list->clear();
    for (const CRepositoryInfo& repository : repositories)
        m_list->addItem(repository.name);
    if (m_list->count() == 0)
        return;
    if (current.isEmpty()) {
        m_list->setCurrentRow(0);
        return;
    }
    // Case is ignored, so "main" finds "Main". Without a match no row is chosen here.
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->text().compare(current, Qt::CaseInsensitive) == 0)
            m_list->setCurrentRow(row);
}

void CDialogSelectRepository::OnOK()
{
    QListWidgetItem* selected = m_list->currentItem();
    // A row can be current without being selected, so both are checked before the name is used.
    if (selected == nullptr || !selected->isSelected())
        return;
    const QString name = selected->text();
    if (m_selectOnServer) {
        int cancelled = 0;
        QString message;
        const int result = m_frame.GetProgressRunner().SelectRepository(name, cancelled, message);
        // The dialog stays open after a failure, so that another repository can be tried.
        if (!OperationSucceeded(result, cancelled)) {
            ShowMessage(message, MessageBoxStyle::IconInformation);
            return;
        }
        m_frame.SetRepositoryName(name);
        // The settings are loaded before the save so that the other values are written back as
        // they were and only the last repository changes.
        CClientRegistrySettings settings(m_frame.UserHive(), m_frame.Secrets());
        QString status;
        settings.LoadSettings(status);
        settings.m_lastRepository = name;
        settings.SaveSettings(status);
    }
    m_repositoryName = name;
    accept();
}
