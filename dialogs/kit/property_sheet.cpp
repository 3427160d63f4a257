/*
 * Runs a tabbed dialog whose pages sit in m_pages in the same order as their tabs, so one index
 * serves both. m_shownIndex remembers the page last shown, because the tab widget reports a change
 * only with the new index. On a change the old page's controls are read before the new page's are
 * written. Enter, the OK button and outside callers meet in PressOk, which closes the sheet only
 * if CanClose agrees.
 */
#include "dialogs/kit/property_sheet.h"

#include "dialogs/kit/sheet_page.h"
#include "mainwindow/main_frame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int kOkId = 1;
constexpr int kCancelId = 2;
constexpr int kHelpId = 9;
} // namespace

CKVPropertySheet::CKVPropertySheet(int sheetId, const QString& caption, QSize dialogUnits, QWidget* parent)
    : CKVDialog(sheetId, dialogUnits, parent)
{
    setWindowTitle(caption);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    // Every tab stays in sight, as the design's stacked tab rows kept them: a sheet with many pages
    // grows as wide as its tabs instead of hiding some behind scroll arrows.
    m_tabs->setUsesScrollButtons(false);
    auto* ok = MakeButton(kOkId, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(kCancelId, QStringLiteral("Cancel"));
    auto* help = MakeButton(kHelpId, QStringLiteral("Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CKVPropertySheet::PressOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CKVPropertySheet::ShowPageHelp);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CKVPropertySheet::OnPageChanged);
}

void CKVPropertySheet::AddPage(CSheetPage* page)
{
    // The page goes into the list before its tab is added: the first addTab makes that tab current
    // and runs OnPageChanged at once, which checks the index against PageCount.
    m_pages.push_back(page);
    page->SetLabelBuddies();
    m_tabs->addTab(page, page->Title());
    page->WriteControls();
    if (m_shownIndex < 0)
        m_shownIndex = m_tabs->currentIndex();
}

CSheetPage* CKVPropertySheet::ActivePage() const
{
    const int index = ActiveIndex();
    return index >= 0 ? Page(index) : nullptr;
}

int CKVPropertySheet::ActiveIndex() const
{
    return m_tabs->currentIndex();
}

void CKVPropertySheet::SetActivePage(int index)
{
    m_tabs->setCurrentIndex(index);
}

void CKVPropertySheet::OnPageChanged(int index)
{
    // The page the user leaves keeps what its controls show; the new one shows its values afresh.
    if (m_shownIndex >= 0 && m_shownIndex < PageCount())
        Page(m_shownIndex)->ReadControls();
    m_shownIndex = index;
    // Until the sheet is visible a change only records the index; showEvent sees to the page that
    // is active by then.
    if (index >= 0 && index < PageCount() && isVisible()) {
        Page(index)->EnsureInitialised();
        Page(index)->WriteControls();
    }
}

void CKVPropertySheet::showEvent(QShowEvent* event)
{
    CKVDialog::showEvent(event);
    // The first page's own requests run once the sheet is up, not inside the show.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The page is looked up when the queued call runs. As the sheet is the call's context,
            // Qt drops the call if the sheet is destroyed first.
            if (CSheetPage* page = ActivePage())
                page->EnsureInitialised();
        },
        Qt::QueuedConnection);
}

void CKVPropertySheet::PressOk()
{
    if (CanClose())
        accept();
}

// Only the showing page is asked; a sheet without pages may close.
bool CKVPropertySheet::CanClose()
{
    CSheetPage* page = ActivePage();
    return page == nullptr || page->QueryClose();
}

void CKVPropertySheet::ShowPageHelp()
{
    CSheetPage* page = ActivePage();
    if (CMainFrame* frame = CMainFrame::Instance(); frame != nullptr && page != nullptr)
        frame->ShowHelpForDialog(page->TemplateId(), 0);
}

void CKVPropertySheet::keyPressEvent(QKeyEvent* event)
{
    // Handled before the base class, whose F1 would ask for the topic of the sheet's own id
    // instead of the page's.
    if (event->key() == Qt::Key_F1) {
        ShowPageHelp();
        event->accept();
        return;
    }
    // Enter with Ctrl or from the keypad carries a modifier and goes to the base class, which
    // clicks the default button, OK, and so reaches PressOk too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == 0) {
        PressOk();
        event->accept();
        return;
    }
    CKVDialog::keyPressEvent(event);
}
