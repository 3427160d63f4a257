/*
 * Holds two dialogs that gather input for changes to the project tree. The create dialog does the
 * work itself: it checks the name, takes the parent from the session's directory cache, runs the
 * request through the frame's progress runner and then selects the parent in the tree. The delete
 * dialog only asks: it changes nothing on the server, and its caller reads the destroy choice
 * through DestroyPermanently after the dialog was accepted.
 */
#include "dialogs/structure/create_project_dialog.h"

#include "dialogs/kit/comment_box.h"
#include "foundation/message_service.h"
#include "foundation/name_checks.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "resources/icon_resources.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

CDialogCreateProject::CDialogCreateProject(CMainFrame& frame, QWidget* parent)
    : CKVDialog(TemplateId, QSize(226, 109), parent)
    , m_frame(frame)
{
    setWindowTitle(QStringLiteral("Create Project"));
    setWindowIcon(QIcon(IconResourcePath(436)));
    auto* nameLabel = Add<QLabel>(0, 7, 9, 34, 8, QStringLiteral("&Project:"));
    m_name = Add<QLineEdit>(1124, 44, 7, 120, 13);
    m_name->setMaxLength(MaxNameLength);
    nameLabel->setBuddy(m_name);
    auto* commentLabel = Add<QLabel>(0, 7, 26, 60, 8, QStringLiteral("Co&mments:"));
    m_comment = Add<CCommentBox>(1125, 7, 37, 157, 65, MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    m_ok = MakeButton(1273, QStringLiteral("OK"), true);
    auto* close = MakeButton(1274, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(m_ok, 171, 7, 48, 14);
    Place(close, 171, 25, 48, 14);
    Place(help, 171, 43, 48, 14);
    // The name starts empty and textChanged has not fired yet, so OK must be disabled by hand
    // here; from then on the handler below follows the typing.
    m_ok->setEnabled(false);
    // The test trims just as OnOK does, so a name made only of spaces cannot be submitted.
    connect(m_name, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_ok, &QPushButton::clicked, this, &CDialogCreateProject::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogCreateProject::RequestHelp);
}

void CDialogCreateProject::OnOK()
{
    const QString name = m_name->text().trimmed();
    QString message;
    // On refusal the check leaves its reason in message. The whole name is then selected, so that
    // typing replaces it at once.
    if (!ValidateProjectName(name, message)) {
        ShowMessage(message, MessageBoxStyle::IconWarning);
        m_name->setFocus(Qt::OtherFocusReason);
        m_name->selectAll();
        return;
    }
    if (name.size() > 260) {
        m_frame.WriteOutputLine(QStringLiteral("The length of project name is too long."), 0);
        return;
    }
    // A request arriving while another operation runs is dropped without a message; the dialog
    // stays open with its input, and OK can be pressed again.
    if (m_frame.GetProgressRunner().IsBusy())
        return;
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    // The parent is read at the moment of OK, not when the dialog opened, and kept in a local, so
    // the project selected afterwards is the same one the request was made for.
    const QString parentPath = cache.GetCurrentProject();
    const uint64_t parentId = cache.GetProjectId(parentPath);
    int cancelled = 0;
    // An id of 0 is passed on with the flag 0, any other id with 1, which tells the runner whether
    // parentId can be used.
    const int result = m_frame.GetProgressRunner().CreateProject(
        parentPath, parentId, parentId != 0 ? 1 : 0, name, m_comment->Text(), cancelled, message);
    // Both the result code and the cancel flag are judged; either a failure or a cancel leaves the
    // dialog open with the name and comment intact.
    if (!OperationSucceeded(result, cancelled))
        return;
    // The tree view may be null, in which case the project is created all the same and only the
    // selection is skipped.
    if (IProjectTreePane* tree = m_frame.GetTreeView())
        tree->SelectProjectInTree(parentPath);
    accept();
}

CDialogDelete::CDialogDelete(const QStringList& items, QWidget* parent)
    : CKVDialog(TemplateId, QSize(280, 171), parent)
{
    setWindowTitle(QStringLiteral("Delete"));
    setWindowIcon(QIcon(IconResourcePath(437)));
    Add<QLabel>(0, 7, 7, 200, 8, QStringLiteral("Are you sure you want to delete the following items?"));
    auto* list = Add<QTreeWidget>(1322, 7, 18, 210, 128);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Item")});
    list->header()->resizeSection(0, 512);
    // Must come before selectAll below: a tree widget allows a single selected row by default, and
    // selectAll would then not mark the whole list.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const QString& item : items)
        list->addTopLevelItem(new QTreeWidgetItem(QStringList {item}));
    list->selectAll();
    m_destroy = Add<QCheckBox>(1040, 7, 152, 120, 10, QStringLiteral("&Destroy permanently"));
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* close = MakeButton(1135, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 223, 18, 50, 14);
    Place(close, 223, 36, 50, 14);
    Place(help, 223, 54, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogDelete::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogDelete::RequestHelp);
}

bool CDialogDelete::DestroyPermanently() const
{
    return m_destroy->isChecked();
}

void CDialogDelete::OnOK()
{
    // The tick is read when OK is pressed, so the question matches the choice that the caller will
    // read later.
    const QString question = DestroyPermanently()
        ? QStringLiteral(
            "Destroy can not be undone; information will be lost permanently! \nContinue anyway?")
        : QStringLiteral("Delete all specified items?");
    // The second button, No, is the default, so pressing Enter by habit does not confirm the
    // deletion.
    const int answer = ShowMessage(
        question, MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2);
    // Any answer but Yes closes this dialog too, as rejected; the user does not return to the
    // list.
    if (answer == MessageBoxResult::Yes)
        accept();
    else
        reject();
}
