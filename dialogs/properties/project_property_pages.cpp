/*
 * Fills the three pages that describe one project. General and Deleted Items are built from data
 * passed to their constructors, while Rights asks the runner for an access mask in Initialise().
 * General only records the cloak choice for its caller; Deleted Items acts at once, with Purge()
 * and Recover() both going through Run(). There each list row carries an index into three parallel
 * containers, so rows can disappear without disturbing the data behind them. After a recover,
 * Run() also calls the context's callbacks, either of which may be unset.
 */
#include "dialogs/properties/project_property_pages.h"

#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/link_labels.h"
#include "operations/operation_records.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

QLineEdit* ReadOnly(QLineEdit* edit)
{
    edit->setReadOnly(true);
    return edit;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// General

CPageProjectPropertyGeneral::CPageProjectPropertyGeneral(const QString& path, const CProjectGeneralInfo& info,
    const CItemPropertyContext& context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("General"), parent)
{
    Add<QLabel>(0, 7, 9, 40, 8, QStringLiteral("Name:"));
    Add<CTipStatic>(1312, 50, 9, 190, 8)->SetText(path);
    m_cloak = Add<QCheckBox>(1333, 7, 24, 233, 10, QStringLiteral("This project is &cloaked for me"));
    Add<QLabel>(0, 7, 42, 40, 8, QStringLiteral("Contain:"));
    ReadOnly(Add<QLineEdit>(1384, 50, 40, 90, 13))->setText(QStringLiteral("%1 files").arg(info.files));
    ReadOnly(Add<QLineEdit>(1101, 145, 40, 95, 13))
        ->setText(QStringLiteral("+ %1 deleted").arg(info.deletedFiles));
    ReadOnly(Add<QLineEdit>(1102, 50, 56, 90, 13))
        ->setText(QStringLiteral("%1 subprojects").arg(info.subProjects));
    ReadOnly(Add<QLineEdit>(1103, 145, 56, 95, 13))
        ->setText(QStringLiteral("+ %1 deleted").arg(info.deletedSubProjects));
    Add<QGroupBox>(0, 7, 76, 233, 46, QStringLiteral("Current"));
    Add<QLabel>(0, 14, 90, 40, 8, QStringLiteral("Version"));
    Add<QLabel>(0, 14, 106, 40, 8, QStringLiteral("Date"));
    ReadOnly(Add<QLineEdit>(1323, 60, 88, 170, 13))->setText(QString::number(info.version));
    ReadOnly(Add<QLineEdit>(1325, 60, 104, 170, 13))
        ->setText(CGlobalFunctions::FormatLocalDateTime(info.date));
    Add<QLabel>(0, 7, 128, 40, 8, QStringLiteral("Comment:"));
    auto* comment = Add<QPlainTextEdit>(1010, 7, 139, 233, 44);
    comment->setReadOnly(true);
    comment->setPlainText(info.comment);
    // Without a cache the cloak state is unknown and the box stays unchecked.
    if (context.cache != nullptr)
        m_cloak->setChecked(context.cache->GetProjectInfo(path).cloaked != 0);
    // clicked fires for user clicks but not for setChecked(), so loading the initial state does
    // not count as a change. The mark goes 0, 1, 0 over two clicks.
    connect(m_cloak, &QCheckBox::clicked, this, [this] { m_cloakChanged ^= 1; });
}

bool CPageProjectPropertyGeneral::Cloaked() const
{
    // Reads the box itself, so the page must still exist when this is called.
    return m_cloak->isChecked();
}

// ---------------------------------------------------------------------------------------------------
// Deleted Items

CPageProjectPropertyDeletedItems::CPageProjectPropertyDeletedItems(const QString& project,
    const CShareLinkArray& deletedItems, const CItemPropertyContext& context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Deleted Items"), parent)
    , m_project(project)
    , m_context(context)
{
    m_heading = ReadOnly(Add<QLineEdit>(1337, 7, 7, 233, 13));
    m_list = Add<QListWidget>(1322, 7, 24, 233, 136);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_recover = Add<QPushButton>(1201, 136, 166, 50, 14, QStringLiteral("Recover"));
    m_purge = Add<QPushButton>(1301, 190, 166, 50, 14, QStringLiteral("Purge"));
    for (QPushButton* button : {m_recover, m_purge})
        button->setAutoDefault(false);

    // The three containers are filled in step: entry i of each describes the same item, and
    // additions must touch all three.
    for (const CShareLink& item : deletedItems) {
        m_paths << item.projectPath;
        m_ids.push_back(item.value);
        m_isProject.push_back(item.deleted != 0);
    }
    if (m_paths.isEmpty()) {
        m_list->hide();
        m_recover->hide();
        m_purge->hide();
        m_heading->setText(QStringLiteral("There are no deleted items for this project."));
    } else {
        m_heading->setText(QStringLiteral("Items: "));
        for (int i = 0; i < m_paths.size(); ++i) {
            // Only the last path part is shown, with '$' in front of projects: project "$/a/old"
            // is listed as "$old", a file "$/a/x.txt" as "x.txt". Without a slash lastIndexOf()
            // gives -1 and the whole text is kept.
            const QString name = m_paths[i].mid(m_paths[i].lastIndexOf(u'/') + 1);
            auto* row = new QListWidgetItem(m_isProject[static_cast<size_t>(i)] ? u'$' + name : name, m_list);
            // The row stores its entry number because row numbers shift once items are removed,
            // while entry numbers do not.
            row->setData(Qt::UserRole, i);
        }
        m_list->setCurrentRow(0);
    }
    connect(
        m_list, &QListWidget::itemSelectionChanged, this, &CPageProjectPropertyDeletedItems::UpdateButtons);
    connect(m_purge, &QPushButton::clicked, this, &CPageProjectPropertyDeletedItems::Purge);
    connect(m_recover, &QPushButton::clicked, this, &CPageProjectPropertyDeletedItems::Recover);
    // The first row was selected before the signal was connected, so the buttons need this first
    // update by hand.
    UpdateButtons();
}

void CPageProjectPropertyDeletedItems::UpdateButtons()
{
    const bool any = !m_list->selectedItems().isEmpty();
    m_recover->setEnabled(any);
    m_purge->setEnabled(any);
}

void CPageProjectPropertyDeletedItems::Purge()
{
    const int answer = ShowMessage(
        QStringLiteral("Purge cannot be undone; information will be lost permanently! Continue anyway?"),
        MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2);
    // Any answer other than Yes, including a closed message box, leaves the items alone.
    if (answer != MessageBoxResult::Yes)
        return;
    Run(Action::Purge);
}

void CPageProjectPropertyDeletedItems::Recover()
{
    Run(Action::Recover);
}

void CPageProjectPropertyDeletedItems::Run(Action action)
{
    if (m_context.runner == nullptr)
        return;
    // Rows are collected from top to bottom. Run() relies on this twice: results are matched to
    // rows by position, and the removal loop walks the rows from the highest down.
    std::vector<int> rows;
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->isSelected())
            rows.push_back(row);
    if (rows.empty())
        return;
    QStringList paths;
    std::vector<uint64_t> ids;
    bool anyProject = false;
    for (const int row : rows) {
        // Translates the row into its entry. Once the first of three rows has been removed, row 0
        // holds entry 1, so using the row number directly would act on the wrong item.
        const auto entry = static_cast<size_t>(m_list->item(row)->data(Qt::UserRole).toInt());
        paths << m_paths[static_cast<qsizetype>(entry)];
        ids.push_back(m_ids[entry]);
        anyProject = anyProject || m_isProject[entry];
    }
    // One flag covers the whole batch: a single id of 0 makes all ids count as unknown.
    const int idsKnown = std::all_of(ids.begin(), ids.end(), [](uint64_t id) { return id != 0; }) ? 1 : 0;
    // Read before the operation runs, so that the tree can later be put back on the project that
    // was current beforehand.
    const QString currentProject
        = m_context.cache != nullptr ? m_context.cache->GetCurrentProject() : m_project;
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = action == Action::Purge
        ? m_context.runner->PurgeItems(paths, ids, idsKnown, cancelled, message, results)
        : m_context.runner->RecoverItems(paths, ids, idsKnown, cancelled, message, results);
    // When single items fail the call fails as a whole, but the rows of the others went through; a
    // call that failed before any item has no failing row to show for it.
    const bool someItemFailed = std::any_of(
        results.begin(), results.end(), [](const COperationResult& row) { return row.result != 0; });
    // A failed call is followed up only if it reports one result per row and at least one of them
    // failed. With three rows and results 0, 5, 0 the code goes on and removes the first and
    // third; with only two results it returns and the list stays unchanged.
    if (result != 0 && (!someItemFailed || results.size() != rows.size()))
        return;
    // Going backwards keeps the remaining row numbers valid: for rows 0 and 2, taking 2 first
    // leaves 0 where it was. The test before the decrement lets the unsigned counter stop at zero.
    // Rows without a result stay listed, and takeItem() hands over ownership, hence the delete.
    for (size_t i = rows.size(); i-- > 0;) {
        if (i < results.size() && results[i].result == 0)
            delete m_list->takeItem(rows[i]);
    }
    if (action == Action::Recover) {
        // Stays set for the life of the page, so the caller can ask through Recovered() after the
        // sheet closes.
        m_recovered = true;
        if (m_context.refreshFileList)
            m_context.refreshFileList();
        // The tree selection is restored only if the batch contained a project, and after the file
        // list has been refreshed.
        if (anyProject && m_context.selectProjectInTree)
            m_context.selectProjectInTree(currentProject);
    }
    // Selects a row again for the next action. If the list is now empty, UpdateButtons() turns
    // both buttons off.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    UpdateButtons();
}

// ---------------------------------------------------------------------------------------------------
// Rights

CPageProjectPropertyRight::CPageProjectPropertyRight(
    const QString& path, uint64_t itemId, const CItemPropertyContext& context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Rights"), parent)
    , m_path(path)
    , m_itemId(itemId)
    , m_context(context)
{
    m_heading = ReadOnly(Add<QLineEdit>(1355, 7, 7, 233, 13));
    m_list = Add<QListWidget>(1356, 7, 24, 233, 156);
    m_list->setSortingEnabled(true);
}

QStringList CPageProjectPropertyRight::RightLines(int mask)
{
    // Pairs a bit number, not a mask value, with its line. Bits missing from the table are
    // ignored, so a new right needs an entry here to become visible.
    static const std::pair<int, const char*> rights[]
        = {{0, "R(Read)"}, {1, "C(Check Out/Check In)"}, {2, "A(Add)"}, {3, "D(Delete)"}, {16, "S(Share)"},
            {17, "B(Branch)"}, {18, "M(Move)"}, {19, "N(Rename)"}, {20, "U(Purge)"}, {21, "P(Pin/Unpin)"},
            {22, "L(Label)"}, {24, "Y(Property Change)"}};
    QStringList lines;
    // The cast keeps the shift well defined for a mask with its top bit set. Mask 5 has bits 0 and
    // 2, which gives "R(Read)" and "A(Add)", returned with "A(Add)" first after sorting.
    for (const auto& [bit, text] : rights)
        if ((static_cast<unsigned>(mask) >> bit) & 1U)
            lines << QString::fromLatin1(text);
    lines.sort();
    return lines;
}

void CPageProjectPropertyRight::Initialise()
{
    int mask = 0;
    if (m_context.runner != nullptr) {
        int cancelled = 0;
        QString message;
        // An unsuccessful request must not leave a partly written mask; with 0 the heading still
        // appears above an empty list.
        if (!OperationSucceeded(m_context.runner->GetItemAccessRights(
                                    m_path, m_itemId, m_itemId != 0 ? 1 : 0, mask, cancelled, message),
                cancelled))
            mask = 0;
    }
    m_heading->setText(m_path + QStringLiteral(" rights"));
    m_list->clear();
    m_list->addItems(RightLines(mask));
}
