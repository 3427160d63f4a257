// The General, Dates, Users and File Names pages of the history query.
#include "dialogs/history/history_query_pages.h"

#include "dialogs/history/history_options_sheet.h"
#include "dialogs/history/history_services.h"
#include "dialogs/kit/kv_dialog.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kMaxDays = 32767;

// An invalid date gives a null QDateTime instead of a midnight on no day.
QDateTime StartOfDay(const QDate& date)
{
    return date.isValid() ? QDateTime(date, QTime(0, 0, 0)) : QDateTime();
}

// Ends at 23:59:59 so that the chosen last day is included in the range.
QDateTime EndOfDay(const QDate& date)
{
    return date.isValid() ? QDateTime(date, QTime(23, 59, 59)) : QDateTime();
}

QDateEdit* MakeDatePicker(QWidget* parent, int id)
{
    auto* picker = new QDateEdit(parent);
    CKVDialog::NameControl(picker, id);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

} // namespace

CHistoryQueryPage::CHistoryQueryPage(CPropertySheetHistoryOption& sheet, int templateId, const QString& title)
    : m_sheet(sheet)
    , m_templateId(templateId)
    , m_title(title)
{
    // The derived pages fetch this layout through layout() and cast it to QVBoxLayout, so its type
    // must not change.
    new QVBoxLayout(this);
}

void CHistoryQueryPage::Activate()
{
    // The flag is set before Initialise runs because the change handlers check WasShown, and
    // setting the controls there already triggers them.
    if (!m_shown) {
        m_shown = true;
        Initialise();
    }
    // Runs on every activation, since the General page may have switched between item and version
    // view in the meantime.
    ApplyEnableRules();
}

// Each radio gets two numbers: its control id for naming, and its position in the list as group
// id. The group id is what checkedId returns and what the pages use as their mode, so the order of
// the radios matters.
QButtonGroup* CHistoryQueryPage::AddRadios(const std::vector<std::pair<int, QString>>& radios)
{
    auto* group = new QButtonGroup(this);
    int index = 0;
    for (const auto& [id, text] : radios) {
        auto* radio = new QRadioButton(text, this);
        CKVDialog::NameControl(radio, id);
        group->addButton(radio, index++);
    }
    return group;
}

// Checking a button from code does not emit idClicked, so callers must hand over the new state
// themselves. An index without a button changes nothing.
void CHistoryQueryPage::Check(QButtonGroup* group, int index)
{
    if (QAbstractButton* button = group->button(index))
        button->setChecked(true);
}

// --- General

CPageHistoryQueryGeneral::CPageHistoryQueryGeneral(
    CPropertySheetHistoryOption& sheet, int viewChoice, int recursiveOption)
    : CHistoryQueryPage(sheet, 410, QStringLiteral("General"))
    , m_viewChoice(viewChoice)
    , m_recursiveOption(recursiveOption)
{
    auto* box = new QGroupBox(QStringLiteral("&Show history for"), this);
    auto* inner = new QVBoxLayout(box);
    auto* path = new QPlainTextEdit(sheet.GetItemPath(), box);
    CKVDialog::NameControl(path, 1411);
    path->setReadOnly(true);
    path->setMaximumHeight(48);
    inner->addWidget(path);
    m_view = AddRadios({{1246, QStringLiteral("View project history by &item")},
        {1247, QStringLiteral("View project history by &version")}});
    // Adding the radios to the box's layout moves them from the page into the box; the button
    // group still keeps them exclusive.
    for (QAbstractButton* radio : m_view->buttons())
        inner->addWidget(radio);
    m_recursive = new QCheckBox(QStringLiteral("&Recursive"), box);
    CKVDialog::NameControl(m_recursive, 1043);
    inner->addWidget(m_recursive);
    layout()->addWidget(box);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
    // Group id 0 is the item view, so the id is inverted: 0 gives viewByItem 1, and 1 gives 0.
    connect(m_view, &QButtonGroup::idClicked, this, [this](int id) {
        m_sheet.SetViewByItem(id == 0 ? 1 : 0);
        ApplyEnableRules();
    });
    connect(m_recursive, &QCheckBox::clicked, this, [this](bool on) { m_sheet.SetRecursive(on ? 1 : 0); });
}

// The view choice is also inverted here: a remembered 1 checks radio 0. Both values are handed to
// the sheet explicitly, because the click handlers do not run for changes made in code.
void CPageHistoryQueryGeneral::Initialise()
{
    Check(m_view, m_viewChoice != 0 ? 0 : 1);
    m_recursive->setChecked(m_recursiveOption != 0);
    ApplyEnableRules();
    m_sheet.SetViewByItem(m_viewChoice != 0 ? 1 : 0);
    m_sheet.SetRecursive(m_recursive->isChecked() ? 1 : 0);
}

void CPageHistoryQueryGeneral::ApplyEnableRules()
{
    for (QAbstractButton* radio : m_view->buttons())
        radio->setEnabled(!m_sheet.IsFileHistory());
    // Recursion is offered only for a project's history by item.
    m_recursive->setVisible(!m_sheet.IsFileHistory() && m_view->checkedId() == 0);
}

// --- Dates

CPageHistoryQueryDates::Remembered& CPageHistoryQueryDates::Dates()
{
    // The static keeps the dates for the rest of the run, across several sheets. The defaults are
    // worked out once, at first use, from that day's date.
    static Remembered dates {QDate::currentDate().addDays(-30), QDate::currentDate(),
        QDate::currentDate().addDays(-30), QDate::currentDate()};
    return dates;
}

CPageHistoryQueryDates::CPageHistoryQueryDates(CPropertySheetHistoryOption& sheet, int dateMode)
    : CHistoryQueryPage(sheet, 411, QStringLiteral("Dates"))
    , m_dateMode(dateMode)
{
    m_mode = AddRadios({{1246, QStringLiteral("Do &not filter by date")},
        {1247, QStringLiteral("&On or after:")}, {1248, QStringLiteral("On or &before:")},
        {1249, QStringLiteral("Include &range")}, {1250, QStringLiteral("Include &past:")}});
    m_onOrAfter = MakeDatePicker(this, 1421);
    m_onOrBefore = MakeDatePicker(this, 1422);
    m_from = MakeDatePicker(this, 1165);
    m_to = MakeDatePicker(this, 1075);
    m_days = new QSpinBox(this);
    CKVDialog::NameControl(m_days, 1430);
    m_days->setRange(0, kMaxDays);
    m_days->setAlignment(Qt::AlignRight);

    auto* grid = new QGridLayout;
    grid->addWidget(m_mode->button(0), 0, 0, 1, 3);
    grid->addWidget(m_mode->button(1), 1, 0);
    grid->addWidget(m_onOrAfter, 1, 1);
    grid->addWidget(m_mode->button(2), 2, 0);
    grid->addWidget(m_onOrBefore, 2, 1);
    grid->addWidget(m_mode->button(3), 3, 0);
    auto* fromLabel = new QLabel(QStringLiteral("&From:"), this);
    fromLabel->setBuddy(m_from);
    grid->addWidget(fromLabel, 4, 0, Qt::AlignRight);
    grid->addWidget(m_from, 4, 1);
    auto* toLabel = new QLabel(QStringLiteral("&To:"), this);
    toLabel->setBuddy(m_to);
    grid->addWidget(toLabel, 5, 0, Qt::AlignRight);
    grid->addWidget(m_to, 5, 1);
    grid->addWidget(m_mode->button(4), 6, 0);
    grid->addWidget(m_days, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("days"), this), 6, 2);
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);

    // A click on a mode recomputes the range before the enabled states, so the sheet has the new
    // range at once.
    connect(m_mode, &QButtonGroup::idClicked, this, [this] {
        ComputeRange();
        ApplyEnableRules();
    });
    for (QDateEdit* picker : {m_onOrAfter, m_onOrBefore, m_from, m_to})
        connect(picker, &QDateEdit::dateChanged, this, [this] {
            // Until the page has been shown, changes to the pickers must not write a range into
            // the sheet.
            if (WasShown())
                ComputeRange();
        });
    connect(m_days, &QSpinBox::valueChanged, this, [this] {
        if (WasShown())
            ComputeRange();
    });
}

// Before the page is shown no radio is checked and checkedId would give -1, so the remembered mode
// is returned instead.
int CPageHistoryQueryDates::DateMode() const
{
    return WasShown() ? m_mode->checkedId() : m_dateMode;
}

// The order matters. Setting the pickers already runs ComputeRange, but with no radio checked it
// stores nothing in the remembered dates. If the mode were checked first, the 30-day defaults
// would overwrite the remembered range before it is read.
void CPageHistoryQueryDates::Initialise()
{
    const Remembered& remembered = Dates();
    // The number of days is not remembered; each new sheet starts at 7.
    m_days->setValue(7);
    m_from->setDate(QDate::currentDate().addDays(-30));
    m_to->setDate(QDate::currentDate());
    m_onOrAfter->setDate(remembered.onOrAfter);
    m_onOrBefore->setDate(remembered.onOrBefore);
    if (m_dateMode == 3 || m_dateMode == 4) {
        m_from->setDate(remembered.rangeFrom);
        m_to->setDate(remembered.rangeTo);
    }
    // A remembered mode outside 0 to 4 falls back to no date filter.
    Check(m_mode, m_dateMode >= 0 && m_dateMode <= 4 ? m_dateMode : 0);
    ComputeRange();
    ApplyEnableRules();
}

// Starts from the widest range and narrows only the ends that the mode sets, so "on or after"
// keeps the latest end date. The dates of the chosen mode are also stored for the next sheet.
void CPageHistoryQueryDates::ComputeRange()
{
    Remembered& remembered = Dates();
    QDateTime from = CHistorySheetQuery::EarliestDate();
    QDateTime to = CHistorySheetQuery::LatestDate();
    switch (m_mode->checkedId()) {
    case 1:
        from = StartOfDay(m_onOrAfter->date());
        remembered.onOrAfter = m_onOrAfter->date();
        break;
    case 2:
        to = EndOfDay(m_onOrBefore->date());
        remembered.onOrBefore = m_onOrBefore->date();
        break;
    case 3:
        from = StartOfDay(m_from->date());
        to = EndOfDay(m_to->date());
        remembered.rangeFrom = m_from->date();
        remembered.rangeTo = m_to->date();
        break;
    case 4:
        // Today counts in addition to the past days: 7 runs from midnight seven days ago to the
        // end of today, eight calendar days, and 0 means today alone.
        from = StartOfDay(QDate::currentDate().addDays(-m_days->value()));
        to = EndOfDay(QDate::currentDate());
        break;
    default:
        break;
    }
    m_sheet.SetDateRange(from, to);
}

// Date controls apply to the item view only, and each picker is enabled only for its own mode.
void CPageHistoryQueryDates::ApplyEnableRules()
{
    const bool byItem = m_sheet.IsViewByItem();
    const int mode = m_mode->checkedId();
    for (QAbstractButton* radio : m_mode->buttons())
        radio->setEnabled(byItem);
    m_onOrAfter->setEnabled(byItem && mode == 1);
    m_onOrBefore->setEnabled(byItem && mode == 2);
    m_from->setEnabled(byItem && mode == 3);
    m_to->setEnabled(byItem && mode == 3);
    m_days->setEnabled(byItem && mode == 4);
}

// --- Users

CPageHistoryQueryUsers::CPageHistoryQueryUsers(CPropertySheetHistoryOption& sheet, QStringList users)
    : CHistoryQueryPage(sheet, 412, QStringLiteral("Users"))
    , m_remembered(std::move(users))
{
    m_mode = AddRadios({{1246, QStringLiteral("Do &not filter by user")},
        {1247, QStringLiteral("&Include only selected users")}});
    m_list = new QListWidget(this);
    CKVDialog::NameControl(m_list, 1417);
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    for (QAbstractButton* radio : m_mode->buttons())
        layout()->addWidget(radio);
    layout()->addWidget(m_list);
    // The user list is requested only when it is needed, on the first choice of the second radio
    // or when remembered users have to be restored.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == 1)
            FillList();
        HandOver();
        ApplyEnableRules();
    });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (WasShown())
            HandOver();
    });
}

void CPageHistoryQueryUsers::FillList()
{
    if (m_filled)
        return;
    // Set before the request, so a failed request is not repeated on this page and the list stays
    // empty.
    m_filled = true;
    QStringList names;
    if (m_sheet.Requests().GetAllUsers(names))
        m_list->addItems(names);
}

// An empty list stands for no user filter. It is also what results when filtering is on but nobody
// is selected.
void CPageHistoryQueryUsers::HandOver()
{
    QStringList selected;
    if (m_mode->checkedId() == 1)
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i)->isSelected())
                selected << m_list->item(i)->text();
    m_sheet.SetUsers(selected);
}

void CPageHistoryQueryUsers::Initialise()
{
    // No hand-over is needed here, since the sheet's query starts with an empty user list.
    if (m_remembered.isEmpty()) {
        Check(m_mode, 0);
        return;
    }
    Check(m_mode, 1);
    FillList();
    // Names are matched without regard to case. Remembered users missing from the server's list
    // are dropped, because HandOver collects only selected rows.
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setSelected(m_remembered.contains(m_list->item(i)->text(), Qt::CaseInsensitive));
    HandOver();
}

void CPageHistoryQueryUsers::ApplyEnableRules()
{
    const bool byItem = m_sheet.IsViewByItem();
    for (QAbstractButton* radio : m_mode->buttons())
        radio->setEnabled(byItem);
    m_list->setEnabled(byItem && m_mode->checkedId() == 1);
}

// --- File Names

CPageHistoryQueryFileNames::CPageHistoryQueryFileNames(
    CPropertySheetHistoryOption& sheet, int mode, QStringList extensions, QStringList substrings)
    : CHistoryQueryPage(sheet, 413, QStringLiteral("File Names"))
    , m_mode(mode)
    , m_extensions(std::move(extensions))
    , m_substrings(std::move(substrings))
{
    // The group ids 0, 1 and 2 are the page's modes: no filter, extensions, substrings. They
    // follow the list order, not the control ids.
    m_group = AddRadios({{1246, QStringLiteral("&Do not filter by filename")},
        {1247, QStringLiteral("Include by &file extensions")},
        {1249, QStringLiteral("Include by &name substring")}});
    m_extensionEdit = new QLineEdit(this);
    CKVDialog::NameControl(m_extensionEdit, 1418);
    m_substringEdit = new QLineEdit(this);
    CKVDialog::NameControl(m_substringEdit, 1419);
    layout()->addWidget(m_group->button(0));
    layout()->addWidget(m_group->button(1));
    layout()->addWidget(m_extensionEdit);
    layout()->addWidget(m_group->button(2));
    layout()->addWidget(m_substringEdit);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
    connect(m_group, &QButtonGroup::idClicked, this, [this] {
        HandOver();
        ApplyEnableRules();
    });
    connect(m_extensionEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!WasShown())
            return;
        // While the text contains a dot, edits are not handed over, so after "cpp" a typed '.'
        // leaves "cpp" in the sheet until the dot is gone.
        if (text.contains(u'.')) {
            CGlobalFunctions::ShowMessageBox(this, QStringLiteral("The '.' is not needed in the file type."),
                MessageBoxStyle::IconInformation, 0);
            return;
        }
        HandOver();
    });
    connect(m_substringEdit, &QLineEdit::textChanged, this, [this] {
        if (WasShown())
            HandOver();
    });
}

// As with the dates, the remembered mode stands in until the page has been shown and a radio is
// checked.
int CPageHistoryQueryFileNames::Mode() const
{
    return WasShown() ? m_group->checkedId() : m_mode;
}

// Splits at commas and drops one empty last piece, so "cpp,h," gives "cpp" and "h". Spaces around
// names are kept.
QStringList CPageHistoryQueryFileNames::SplitList(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList pieces = text.split(u',');
    if (pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

// Only the list of the chosen mode is passed on; the other is cleared, so the two filters never
// apply together.
void CPageHistoryQueryFileNames::HandOver()
{
    const int mode = m_group->checkedId();
    m_sheet.SetFileExtensions(mode == 1 ? SplitList(m_extensionEdit->text()) : QStringList());
    m_sheet.SetNameSubstrings(mode == 2 ? SplitList(m_substringEdit->text()) : QStringList());
}

void CPageHistoryQueryFileNames::Initialise()
{
    // Joins with commas and strips those left at the end by empty pieces, so the box does not open
    // with a dangling separator.
    auto joined = [](const QStringList& list) {
        QString text = list.join(u',');
        while (text.endsWith(u','))
            text.chop(1);
        return text;
    };
    Check(m_group, m_mode >= 0 && m_mode <= 2 ? m_mode : 0);
    if (m_mode == 1)
        m_extensionEdit->setText(joined(m_extensions));
    if (m_mode == 2)
        m_substringEdit->setText(joined(m_substrings));
    // Still needed after the setText calls: in mode 0, or with an empty text, no change signal
    // fires.
    HandOver();
}

// A single file's history has no names to filter, so this page needs a project viewed by item.
void CPageHistoryQueryFileNames::ApplyEnableRules()
{
    const bool applies = !m_sheet.IsFileHistory() && m_sheet.IsViewByItem();
    const int mode = m_group->checkedId();
    for (QAbstractButton* radio : m_group->buttons())
        radio->setEnabled(applies);
    m_extensionEdit->setEnabled(applies && mode == 1);
    m_substringEdit->setEnabled(applies && mode == 2);
}
