/*
 * Builds the tabbed options sheet and keeps the one query record that its pages write into. A page
 * sets up its controls when its tab is first activated, so pages the user never opens leave the
 * record's defaults in place. When the sheet is closed, the caller reads the record together with
 * the page modes and the flags for the pages shown, and can then tell real choices from untouched
 * defaults. Page positions are fixed, because the answers are collected by index.
 */
#include "dialogs/history/history_options_sheet.h"

#include "dialogs/history/history_query_pages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertySheetHistoryOption::CPropertySheetHistoryOption(int isFileHistory, const QString& itemPath,
    const CRememberedHistoryQuery& remembered, int includeInheritedLabels, int recursiveOption,
    IHistoryRequests& requests, QWidget* parent)
    : CKVDialog(410, QSize(285, 215), parent)
    , m_requests(requests)
{
    setWindowTitle(QStringLiteral("History Options"));
    // The record must be filled before the pages are created: the General page reads the item path
    // in its constructor.
    m_query.itemPath = itemPath;
    m_query.isFileHistory = isFileHistory != 0 ? 1 : 0;
    m_query.viewByItem = m_query.isFileHistory;
    m_query.from = CHistorySheetQuery::EarliestDate();
    m_query.to = CHistorySheetQuery::LatestDate();

    auto* actions = new CPageHistoryQueryActions(*this, remembered.actionsMode, remembered.actionMask);
    actions->SetIncludeInheritedLabels(includeInheritedLabels);
    // Answers casts pages by their position in this list, so moving or inserting a page means
    // changing the indexes there too.
    m_pages = {new CPageHistoryQueryGeneral(*this, remembered.viewByItem, recursiveOption),
        new CPageHistoryQueryDates(*this, remembered.dateMode),
        new CPageHistoryQueryUsers(*this, remembered.users),
        new CPageHistoryQueryFileNames(
            *this, remembered.fileNameMode, remembered.extensions, remembered.substrings),
        actions, new CPageHistoryQueryComments(*this, remembered.commentsMode, remembered.commentText),
        new CPageHistoryQuerySort(*this, remembered.firstQuery, remembered.sortKeys)};
    m_tabs = new QTabWidget(this);
    m_tabs->setUsesScrollButtons(false);
    for (CHistoryQueryPage* page : m_pages)
        m_tabs->addTab(page, page->Title());

    QPushButton* ok = MakeButton(1, QStringLiteral("OK"), true);
    QPushButton* cancel = MakeButton(2, QStringLiteral("Cancel"));
    QPushButton* help = MakeButton(9, QStringLiteral("Help"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { RequestHelp(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {ok, cancel, help})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    // Adding the first tab already made it current, before this connection existed. Page 0
    // therefore has to be activated by hand.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CPropertySheetHistoryOption::ActivatePage);
    ActivatePage(0);
}

CPropertySheetHistoryOption::~CPropertySheetHistoryOption() = default;

void CPropertySheetHistoryOption::ActivatePage(int index)
{
    if (CHistoryQueryPage* page = Page(index))
        page->Activate();
}

// Gives null for an index out of range, such as the -1 a tab widget reports when it has no current
// tab.
CHistoryQueryPage* CPropertySheetHistoryOption::Page(int index) const
{
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(index)]
                                                                  : nullptr;
}

int CPropertySheetHistoryOption::HelpDialogId() const
{
    const CHistoryQueryPage* page = Page(m_tabs->currentIndex());
    return page != nullptr ? page->TemplateId() : TemplateId();
}

// A file's history is always viewed by item, so a 0 passed in for a file still ends as 1.
void CPropertySheetHistoryOption::SetViewByItem(int viewByItem)
{
    m_query.viewByItem = viewByItem;
    if (m_query.isFileHistory != 0)
        m_query.viewByItem = 1;
}

void CPropertySheetHistoryOption::SetDateRange(const QDateTime& from, const QDateTime& to)
{
    m_query.from = from;
    m_query.to = to;
}

// The static casts depend on the page order set in the constructor. For a page never shown, Dates
// and File Names report the remembered mode they were built with, not the state of their unset
// controls.
CHistorySheetAnswers CPropertySheetHistoryOption::Answers() const
{
    CHistorySheetAnswers answers;
    answers.query = m_query;
    auto* dates = static_cast<CPageHistoryQueryDates*>(Page(1));
    auto* names = static_cast<CPageHistoryQueryFileNames*>(Page(3));
    auto* actions = static_cast<CPageHistoryQueryActions*>(Page(4));
    auto* comments = static_cast<CPageHistoryQueryComments*>(Page(5));
    answers.dateMode = dates->DateMode();
    answers.fileNameMode = names->Mode();
    answers.actionsMode = actions->Mode();
    answers.commentsMode = comments->Mode();
    answers.includeInheritedLabels = actions->IncludeInheritedLabels();
    answers.datesShown = dates->WasShown();
    answers.usersShown = Page(2)->WasShown();
    answers.fileNamesShown = names->WasShown();
    answers.actionsShown = actions->WasShown();
    answers.commentsShown = comments->WasShown();
    answers.sortShown = Page(6)->WasShown();
    return answers;
}
