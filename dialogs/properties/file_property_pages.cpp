/*
 * Fills the four pages that describe one file. The General page is given its data in the
 * constructor and holds the only editable value, the type choice. The other three keep the path,
 * item id and context, and send their request through the context's runner in Initialise(), which
 * has to cope with a null runner. Check Out Status and Paths keep the returned records as members
 * because their rows refer back to them by index; Links only needs its list text. Project names
 * shown for shares come from ParentProjectOf().
 */
#include "dialogs/properties/file_property_pages.h"

#include "foundation/global_functions.h"
#include "mainwindow/link_labels.h"
#include "mainwindow/version_change_tree.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Both the button state and the double-click test compare the start of a node's text with this
// marker, so it has to match the text that the tree gives deleted nodes.
const QString kDeletedNode = QStringLiteral("** deleted **");

// Hands the same widget back, so that a field can be created, locked and filled in one expression.
QLineEdit* ReadOnly(QLineEdit* edit)
{
    edit->setReadOnly(true);
    return edit;
}

QPlainTextEdit* ReadOnlyText(QPlainTextEdit* edit)
{
    edit->setReadOnly(true);
    return edit;
}

// Requests take the item id together with a flag telling whether it is known. An id of 0 means
// unknown and gives flag 0; any other id gives 1.
int IdKnown(uint64_t itemId)
{
    return itemId != 0 ? 1 : 0;
}

// The projects that share a node of the branch tree, as a sorted list.
void ShowShareLinks(QWidget* parent, const QString& path, const CShareLinkArray& links)
{
    // The dialog lives on the stack and owns its widgets as their parent or through its layout, so
    // all of them go when exec() returns and this function ends.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Links"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(QStringLiteral("Projects sharing ") + path, &dialog);
    // Without this QLabel would guess the format, and a path that looks like markup would be
    // rendered instead of shown as it is.
    title->setTextFormat(Qt::PlainText);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("c1028"));
    for (const CShareLink& link : links)
        list->addItem(ParentProjectOf(link.projectPath));
    list->sortItems();
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(list);
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog.exec();
}

} // namespace

QString ParentProjectOf(const QString& serverPath)
{
    // "$/a/b.txt" gives "$/a", while "$/b.txt" is first cut to "$" and then becomes "$/", the
    // written form of the root. A text without a slash comes back unchanged.
    const int slash = serverPath.lastIndexOf(u'/');
    if (slash < 0)
        return serverPath;
    const QString parent = serverPath.left(slash);
    return parent == QLatin1String("$") ? QStringLiteral("$/") : parent;
}

// ---------------------------------------------------------------------------------------------------
// General

CPageFilePropertyGeneral::CPageFilePropertyGeneral(
    const QString& path, const CFileGeneralInfo& info, const CItemPropertyContext& context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("General"), parent)
{
    Add<QLabel>(0, 7, 9, 40, 8, QStringLiteral("Name:"));
    Add<CTipStatic>(1080, 50, 9, 190, 8)->SetText(path);
    Add<QLabel>(0, 7, 27, 40, 8, QStringLiteral("&Type:"));
    m_type = Add<QComboBox>(1174, 50, 25, 90, 13);
    m_type->addItems({"Binary", "Mergeable"});
    Add<QGroupBox>(0, 7, 44, 233, 62, QStringLiteral("Current"));
    Add<QLabel>(0, 14, 58, 60, 8, QStringLiteral("Version:"));
    Add<QLabel>(0, 14, 74, 60, 8, QStringLiteral("Modified date:"));
    Add<QLabel>(0, 14, 90, 60, 8, QStringLiteral("Size:"));
    ReadOnly(Add<QLineEdit>(1323, 80, 56, 150, 13))->setText(QString::number(info.version));
    ReadOnly(Add<QLineEdit>(1102, 80, 72, 150, 13))
        ->setText(CGlobalFunctions::FormatLocalDateTime(info.date));
    ReadOnly(Add<QLineEdit>(1104, 80, 88, 150, 13))->setText(QStringLiteral("%1 bytes").arg(info.size));
    Add<QLabel>(0, 7, 112, 60, 8, QStringLiteral("Comment:"));
    ReadOnlyText(Add<QPlainTextEdit>(1010, 7, 123, 233, 60))->setPlainText(info.comment);

    // The stored value is kept as it came, but the choice is reduced to 0 or 1 because it doubles
    // as the index into the two combo box entries. A stored 2, for example, selects index 1.
    m_typeAtOpening = info.mergeable;
    m_typeChoice = info.mergeable != 0 ? 1 : 0;
    m_type->setCurrentIndex(m_typeChoice);
    bool locked = false;
    // Without a cache neither check-outs nor pins can be looked up, and the type stays editable.
    if (context.cache != nullptr) {
        int checkedOut = 0;
        int mine = 0;
        CDirectoryCacheFunctions::GetCheckOutState(*context.cache, path, context.userName, checkedOut, mine);
        const bool pinned = context.cache->GetFileByPath(path).type == 1;
        locked = checkedOut != 0 || pinned;
    }
    m_type->setEnabled(!locked);
}

void CPageFilePropertyGeneral::ReadControls()
{
    // TypeChoice() and TypeChanged() work on this copy and not on the combo box, so a new
    // selection is invisible to them until this has run.
    m_typeChoice = m_type->currentIndex();
}

bool CPageFilePropertyGeneral::TypeChanged() const
{
    // Only zero against non-zero counts: an opening value of 2 with choice 1 is no change. A
    // choice of -1, which is an empty combo box, matches neither side and is no change either.
    return (m_typeChoice == 0 && m_typeAtOpening != 0) || (m_typeChoice == 1 && m_typeAtOpening == 0);
}

// ---------------------------------------------------------------------------------------------------
// Check Out Status

CPageFilePropertyCheckOutStatus::CPageFilePropertyCheckOutStatus(
    const QString& path, uint64_t itemId, const CItemPropertyContext& context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Check Out Status"), parent)
    , m_path(path)
    , m_itemId(itemId)
    , m_context(context)
{
    // This field and the list below start at the same position, so only one of the two may be
    // visible at a time; Initialise() switches between them.
    m_notCheckedOut = ReadOnly(Add<QLineEdit>(1326, 7, 7, 233, 13));
    m_list = Add<QTreeWidget>(1234, 7, 7, 233, 80);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("User"), QStringLiteral("Check Out Folder")});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->resizeSection(0, 80);
    m_list->header()->resizeSection(1, 400);
    // Captions and value fields are gathered in one vector so that Initialise() can hide or show
    // the whole block together. A new detail widget has to be added here as well.
    m_details = {Add<QLabel>(1284, 7, 95, 40, 8, QStringLiteral("Version:")),
        Add<QLabel>(1289, 7, 111, 40, 8, QStringLiteral("Date:")),
        Add<QLabel>(1288, 7, 127, 40, 8, QStringLiteral("Project:")),
        Add<QLabel>(1386, 7, 143, 40, 8, QStringLiteral("Comment:"))};
    m_version = ReadOnly(Add<QLineEdit>(1324, 50, 93, 190, 13));
    m_date = ReadOnly(Add<QLineEdit>(1325, 50, 109, 190, 13));
    m_project = ReadOnly(Add<QLineEdit>(1124, 50, 125, 190, 13));
    m_comment = ReadOnlyText(Add<QPlainTextEdit>(1290, 50, 141, 190, 40));
    for (QWidget* widget : std::initializer_list<QWidget*> {m_version, m_date, m_project, m_comment})
        m_details.push_back(widget);
    // The row number doubles as the index into m_records. That holds because rows are added in
    // record order and the tree is not sorted; turning on sorting would show the wrong details.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        for (QTreeWidgetItem* item : m_list->selectedItems())
            ShowDetails(m_list->indexOfTopLevelItem(item));
    });
    m_list->hide();
}

void CPageFilePropertyCheckOutStatus::Initialise()
{
    m_records.clear();
    if (m_context.runner != nullptr) {
        int cancelled = 0;
        QString message;
        CCheckOutRecordArray records;
        if (OperationSucceeded(m_context.runner->GetFileCheckoutStatus(
                                   m_path, m_itemId, IdKnown(m_itemId), records, cancelled, message),
                cancelled))
            m_records.assign(records.begin(), records.end());
    }
    // A missing runner, an unsuccessful request and an empty reply all leave the vector empty and
    // end in this branch.
    if (m_records.empty()) {
        m_notCheckedOut->setText(QStringLiteral("Not checked out."));
        m_notCheckedOut->show();
        m_list->hide();
        for (QWidget* widget : m_details)
            widget->hide();
        return;
    }
    m_notCheckedOut->hide();
    m_list->show();
    for (QWidget* widget : m_details)
        widget->show();
    m_list->clear();
    for (const CCheckOutRecord& record : m_records) {
        // Folders on this computer are shown plainly, others with their machine in front: folder
        // "C:\work" on PC2 becomes "[PC2]C:\work". Machine names are compared without regard to
        // case. Passing both values to one arg() call keeps a "%1" inside a name from being
        // replaced.
        const bool here = record.machine.compare(m_context.computerName, Qt::CaseInsensitive) == 0;
        const QString folder
            = here ? record.folder : QStringLiteral("[%1]%2").arg(record.machine, record.folder);
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList {record.user, folder}));
    }
    // Selecting the first row normally triggers ShowDetails() through the selection signal; the
    // direct call below fills the fields whether or not the signal fires. Row 0 exists because the
    // empty case has already returned.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    ShowDetails(0);
}

void CPageFilePropertyCheckOutStatus::ShowDetails(int row)
{
    // indexOfTopLevelItem() returns -1 for an item it does not find, so the row is checked before
    // it becomes an unsigned index.
    if (row < 0 || row >= static_cast<int>(m_records.size()))
        return;
    const CCheckOutRecord& record = m_records[static_cast<size_t>(row)];
    m_version->setText(QString::number(record.version));
    m_date->setText(CGlobalFunctions::FormatLocalDateTime(record.date));
    m_comment->setPlainText(record.comment);
    // A record without a project falls back to the parent of the file's own path.
    m_project->setText(!record.project.isEmpty() ? record.project : ParentProjectOf(m_path));
}

// ---------------------------------------------------------------------------------------------------
// Links

CPageFilePropertyLinks::CPageFilePropertyLinks(
    const QString& path, uint64_t itemId, const CItemPropertyContext& context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Links"), parent)
    , m_path(path)
    , m_itemId(itemId)
    , m_context(context)
{
    m_title = Add<CTipStatic>(1327, 7, 7, 233, 8);
    m_list = Add<QListWidget>(1028, 7, 20, 233, 160);
    // The list sorts on insertion, so the order of the reply does not matter.
    m_list->setSortingEnabled(true);
}

void CPageFilePropertyLinks::Initialise()
{
    CShareLinkArray links;
    if (m_context.runner != nullptr) {
        int cancelled = 0;
        QString message;
        // Rows that an unsuccessful request may have left behind are dropped, which leads to the
        // same fallback as an empty reply.
        if (!OperationSucceeded(m_context.runner->GetShareLinks(
                                    m_path, m_itemId, IdKnown(m_itemId), links, cancelled, message),
                cancelled))
            links.clear();
    }
    m_list->clear();
    for (const CShareLink& link : links) {
        QString line = ParentProjectOf(link.projectPath);
        if (link.deleted != 0)
            line = QStringLiteral("%1  %2").arg(line, QStringLiteral("(Deleted in this project)"));
        m_list->addItem(line);
    }
    // With no link rows the file's own parent is listed, so the list has at least one line.
    if (links.empty())
        m_list->addItem(CGlobalFunctions::GetParentPath(m_path));
    m_title->SetText(QStringLiteral("Projects sharing ") + m_path);
}

// ---------------------------------------------------------------------------------------------------
// Paths

CPageFilePropertyPaths::CPageFilePropertyPaths(
    const QString& path, uint64_t itemId, const CItemPropertyContext& context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Paths"), parent)
    , m_path(path)
    , m_itemId(itemId)
    , m_context(context)
{
    m_tree = Add<QTreeWidget>(1031, 7, 7, 233, 155);
    m_tree->setHeaderHidden(true);
    m_links = Add<QPushButton>(1304, 190, 166, 50, 14, QStringLiteral("&Links"));
    // Keeps Enter from pressing this button in place of the sheet's default button.
    m_links->setAutoDefault(false);
    m_links->setEnabled(false);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CPageFilePropertyPaths::OnSelectionChanged);
    connect(m_links, &QPushButton::clicked, this, &CPageFilePropertyPaths::ShowLinksOfSelected);
    // Double-click follows the same rule as the button: a deleted node opens nothing.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr && !item->text(0).startsWith(kDeletedNode, Qt::CaseInsensitive))
            ShowLinksOfSelected();
    });
}

void CPageFilePropertyPaths::Initialise()
{
    m_nodes.clear();
    if (m_context.runner != nullptr) {
        int cancelled = 0;
        QString message;
        CBranchLinkArray nodes;
        if (OperationSucceeded(m_context.runner->GetBranchLinks(
                                   m_path, m_itemId, IdKnown(m_itemId), nodes, cancelled, message),
                cancelled))
            m_nodes.assign(nodes.begin(), nodes.end());
    }
    // With nothing to show the tree is left as it is and the button stays off.
    if (m_nodes.empty()) {
        m_links->setEnabled(false);
        return;
    }
    FillTree();
    m_links->setEnabled(true);
}

void CPageFilePropertyPaths::FillTree()
{
    m_tree->clear();
    // Each inserted item must carry its index into m_nodes under Qt::UserRole, since
    // ShowLinksOfSelected() finds the node that way. m_nodes must therefore not be reordered or
    // shortened while the tree is filled.
    VersionChangeTree::Insert(m_nodes, m_tree);
    m_tree->expandAll();
}

void CPageFilePropertyPaths::OnSelectionChanged()
{
    // The 13 characters taken from the text are exactly the length of kDeletedNode, so this is the
    // same prefix test as for the double-click.
    QTreeWidgetItem* item = m_tree->currentItem();
    m_links->setEnabled(
        item != nullptr && !item->text(0).left(13).startsWith(kDeletedNode, Qt::CaseInsensitive));
}

void CPageFilePropertyPaths::ShowLinksOfSelected()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (m_nodes.empty() || item == nullptr || m_context.runner == nullptr)
        return;
    // toInt() yields 0 for an item without data, which would silently pick the first node.
    const CBranchLink& node = m_nodes[static_cast<size_t>(item->data(0, Qt::UserRole).toInt())];
    CShareLinkArray links;
    int cancelled = 0;
    QString message;
    // The request is about the selected node, not the page's file, so it sends the node's own path
    // and id and always flags the id as known.
    if (OperationSucceeded(
            m_context.runner->GetShareLinks(node.projectPath, node.value1, 1, links, cancelled, message),
            cancelled))
        ShowShareLinks(this, node.projectPath, links);
    // Brings selection and keyboard focus back to the tree once the links dialog has closed, and
    // also when the request gave nothing to show.
    m_tree->setCurrentItem(item);
    m_tree->setFocus();
}
