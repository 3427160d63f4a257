/*
 * Shows login records in a five-column list. SetLogins takes the records over, sorts them and
 * fills the rows before the dialog is shown. The column widths are worked out in showEvent, from
 * the rows present at that moment, so filling the list later does not measure it again until the
 * next show.
 */
#include "dialogs/login/login_log_dialog.h"

#include "foundation/global_functions.h"
#include "resources/icon_resources.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

CDialogLoginLog::CDialogLoginLog(QWidget* parent)
    : CKVDialog(TemplateId, QSize(380, 200), parent)
{
    setWindowTitle(QStringLiteral("Login Log"));
    setWindowIcon(QIcon(IconResourcePath(IconId::Application)));
    m_list = new QTreeWidget(this);
    NameControl(m_list, 1417);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({"Login Time", "Client Type", "From IP", "DNS", "Status"});
    m_dontShow = new QCheckBox(QStringLiteral("&Don't show this dialog next time"), this);
    NameControl(m_dontShow, 1471);
    // Stays hidden and disabled unless SetLogins is called with a nonzero showCheckBox.
    m_dontShow->hide();
    m_dontShow->setEnabled(false);
    QPushButton* close = MakeButton(1134, QStringLiteral("Close"), true);
    QPushButton* help = MakeButton(1048, QStringLiteral("Help"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [this] { RequestHelp(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_dontShow);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
}

void CDialogLoginLog::SetLogins(int showCheckBox, CLoginLogEntryArray logins)
{
    m_logins = std::move(logins);
    m_dontShow->setVisible(showCheckBox != 0);
    m_dontShow->setEnabled(showCheckBox != 0);
    FillList();
}

// A number outside 0 to 9 is shown as type 0, which keeps the index inside the table. A further
// client type needs both a name at the end of the table and a wider range check.
QString CDialogLoginLog::ClientTypeName(int clientType)
{
    static const char* const names[] = {"Windows GUI Client", "Java GUI Client", "Visual Studio IDE",
        "Macromedia Plugin", "Eclipse Plugin", "Windows Command Line", "Java Command Line", "COM SDK",
        "Java SDK", "Server Manager"};
    if (clientType < 0 || clientType > 9)
        clientType = 0;
    return QString::fromLatin1(names[clientType]);
}

void CDialogLoginLog::showEvent(QShowEvent* event)
{
    CKVDialog::showEvent(event);
    SetupColumns();
}

void CDialogLoginLog::SetupColumns()
{
    // Shares of the list's width, each at least as wide as its title and cells in the list's font; the
    // window grows (within the screen) when the columns need more than the list has.
    const int width = m_list->width();
    const int shares[] = {20, 24, 25, 20, 11};
    int total = 0;
    for (int i = 0; i < 5; ++i) {
        // sizeHintForColumn is public in QAbstractItemView but protected in the tree classes,
        // hence the cast. The function is virtual, so the tree's own version still runs.
        const int cells = static_cast<const QAbstractItemView*>(m_list)->sizeHintForColumn(i);
        const int content = std::max(cells, m_list->header()->sectionSizeHint(i));
        // The shares add up to 100. In a list 500 wide the first column's share is 100; if its
        // title or cells need 130, it gets 130 and the total may exceed the list.
        m_list->setColumnWidth(i, std::max(width * shares[i] / 100, content));
        total += m_list->columnWidth(i);
    }
    // The viewport is the space the columns really have, without the list's frame and scroll bar.
    // Columns of 560 in a viewport of 480 widen the window by 80, up to nine tenths of the
    // screen's available width.
    const int missing = total - m_list->viewport()->width();
    const QScreen* shown = screen();
    if (missing > 0 && shown != nullptr)
        resize(std::min(this->width() + missing, shown->availableGeometry().width() * 9 / 10), height());
}

void CDialogLoginLog::FillList()
{
    if (m_logins.empty())
        return;
    m_list->clear();
    // Greater than zero puts later times first. Equal times give false both ways, as std::sort
    // requires, and such records may end up in either order.
    std::sort(m_logins.begin(), m_logins.end(), [](const CLoginLogEntry& a, const CLoginLogEntry& b) {
        return CGlobalFunctions::CompareFileTimes(a.loginTime, b.loginTime) > 0;
    });
    for (const CLoginLogEntry& login : m_logins)
        m_list->addTopLevelItem(new QTreeWidgetItem({CGlobalFunctions::FormatLocalDateTime(login.loginTime),
            ClientTypeName(login.clientType), login.fromIp, login.dns,
            login.successful != 0 ? QStringLiteral("Successful") : QStringLiteral("Failed")}));
}
