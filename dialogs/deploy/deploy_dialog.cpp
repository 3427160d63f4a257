/*
 * Lets the user pick deploy targets and the writable setting. The constructor fills the list from
 * the targets and reads the stored option; changes to the check boxes run through UpdateOk. OnOk
 * copies the checked targets, takes over the writable choice and stores the option before it
 * accepts, so the caller finds the results ready when exec returns.
 */
#include "dialogs/deploy/deploy_dialog.h"

#include "mainwindow/check_list_ctrl.h"
#include "workspace/client_options.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr size_t TreeDeployFlag = 3; // "Command On Tree Deploy" in the tree block

QString DeployCaption(const QStringList& items)
{
    // One item "$/site" gives "Deploy $/site", two or more give "Deploy Multiple", and none leaves
    // the bare word.
    if (items.isEmpty())
        return QStringLiteral("Deploy ");
    return items.size() == 1 ? QStringLiteral("Deploy ") + items.front() : QStringLiteral("Deploy Multiple");
}

} // namespace

CDialogDeploy::CDialogDeploy(CDeployTargetArray targets, const QStringList& items, int makeWritable,
    CRegistryStore& userHive, CSecretStore& secrets, QWidget* parent)
    : CKVDialog(TemplateId, QSize(405, 183), parent)
    , m_targets(std::move(targets))
    , m_makeWritable(makeWritable)
    , m_userHive(userHive)
    , m_secrets(secrets)
{
    setWindowTitle(DeployCaption(items));
    Add<QLabel>(
        0, 7, 7, 391, 8, QStringLiteral("Subfolder or files will be deployed to corresponding directory"));
    m_list = Add<CCheckListCtrl>(1417, 7, 18, 391, 118, CCheckListCtrl::Flavour::Dialog);
    m_list->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Deploy Path")});
    // 50 pixels of text beside the row's check box.
    const int box = m_list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_list)
        + 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list);
    m_list->setColumnWidth(0, 50 + box);
    m_list->setColumnWidth(1, 300);
    // Row i shows target i: the list is never re-sorted, and a double click changes nothing.
    m_list->header()->setSectionsClickable(false);
    m_list->SetForwardDoubleClick([] {});
    for (size_t i = 0; i < m_targets.size(); ++i) {
        const CDeployTarget& target = m_targets[i];
        // The index i goes along as the row's record number, by which OnOk finds the target again.
        // The order of m_targets must therefore not change while the dialog lives.
        m_list->AddRow({target.local != 0 ? QStringLiteral("Local") : QStringLiteral("FTP"), target.target},
            static_cast<int>(i), true, true);
    }
    m_writable = Add<QCheckBox>(1007, 7, 142, 200, 10, QStringLiteral("Make &Writable"));
    m_shiftOnly = Add<QCheckBox>(
        1264, 7, 156, 230, 10, QStringLiteral("Only show this dialog when the &Shift key is down"));
    m_ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* close = MakeButton(1135, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(m_ok, 238, 162, 50, 14);
    Place(close, 293, 162, 50, 14);
    Place(help, 348, 162, 50, 14);
    connect(m_ok, &QPushButton::clicked, this, &CDialogDeploy::OnOk);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogDeploy::RequestHelp);
    connect(m_list, &CCheckListCtrl::ChecksChanged, this, &CDialogDeploy::UpdateOk);

    CClientOptions options(m_userHive, m_secrets);
    QString status;
    options.Load(status);
    // The stored flag has the opposite sense of the check box: 1 means that the dialog is shown
    // without Shift and leaves the box clear, while other values check it.
    m_shiftOnly->setChecked(options.GetTreeCommandDialogs()[TreeDeployFlag] != 1);
    m_writable->setChecked(m_makeWritable != 0);
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // Called once by hand, since the state of OK must be right before the user changes a box, also
    // for an empty list.
    UpdateOk();
}

void CDialogDeploy::UpdateOk()
{
    m_ok->setEnabled(!m_list->CheckedRecords().empty());
}

void CDialogDeploy::OnOk()
{
    m_chosen.clear();
    for (const int record : m_list->CheckedRecords())
        m_chosen.push_back(m_targets[static_cast<size_t>(record)]);
    m_makeWritable = m_writable->isChecked() ? 1 : 0;
    // The options are loaded again and one flag is changed in the loaded set, so the other flags
    // keep their stored values.
    CClientOptions options(m_userHive, m_secrets);
    QString status;
    options.Load(status);
    CCommandDialogFlags flags = options.GetTreeCommandDialogs();
    flags[TreeDeployFlag] = m_shiftOnly->isChecked() ? 0 : 1;
    options.SetTreeCommandDialogs(flags);
    options.Save(status);
    accept();
}
