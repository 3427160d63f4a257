// The Actions, Comments and Sort pages of the history query.
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/history/history_query_pages.h"
#include "dialogs/kit/kv_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One action tick box: the id its control is named by, its label with the "&" shortcut mark, and
// the mask bits it stands for. An entry may carry more than one bit, so the bits are tested and
// set as a group.
struct ActionBox
{
    int id;
    const char* text;
    int bits;
};

// In the layout's order, three to a row.
constexpr ActionBox kActionBoxes[] = {{1432, "A&dd", 0x1}, {1439, "De&lete", 0x2}, {1440, "&Recover", 0x4},
    {1433, "&Check In", 0x8}, {1441, "&Purge", 0x80000}, {1438, "P&in/Unpin", 0x60000},
    {1444, "Mo&ve In", 0x40}, {1445, "M&ove Out", 0x20}, {1442, "Roll&back", 0x800}, {1436, "S&hare", 0x80},
    {1437, "Bra&nch", 0x100}, {1434, "Lab&el", 0x4000}, {1443, "Rena&me", 0x10}};

constexpr int kMaxCommentSearch = 1600;

// The key names in list order; "None" is no key. A name's key number is its position minus one.
const QStringList& KeyNames()
{
    // Positions matter here: Compose turns a position into a key number by subtracting one, so
    // "Date" at 3 is key 2 and "None" gives -1. Reordering the names would change the keys that
    // are sent.
    static const QStringList names {"None", "Name", "User", "Date", "Version", "Action"};
    return names;
}

} // namespace

// --- Actions

CPageHistoryQueryActions::CPageHistoryQueryActions(CPropertySheetHistoryOption& sheet, int mode, int mask)
    : CHistoryQueryPage(sheet, 414, QStringLiteral("Actions"))
    , m_modeValue(mode)
    , m_mask(mask)
{
    layout()->addWidget(new QLabel(QStringLiteral("Include the following actions in the query:"), this));
    m_mode = AddRadios(
        {{1246, QStringLiteral("All Ac&tions")}, {1247, QStringLiteral("Actions &Selected Below")}});
    for (QAbstractButton* radio : m_mode->buttons())
        layout()->addWidget(radio);
    auto* box = new QGroupBox(QStringLiteral("Action"), this);
    auto* grid = new QGridLayout(box);
    int index = 0;
    for (const ActionBox& action : kActionBoxes) {
        auto* check = new QCheckBox(QString::fromLatin1(action.text), box);
        CKVDialog::NameControl(check, action.id);
        // Fills the grid row by row: index 4 lands in row 1, column 1.
        grid->addWidget(check, index / 3, index % 3);
        m_boxes.emplace_back(check, action.bits);
        // The clicked signal comes from the user only, so the setChecked calls in Initialise do
        // not hand over a half-restored mask.
        connect(check, &QCheckBox::clicked, this, [this] { m_sheet.SetActionFlags(TickedMask()); });
        ++index;
    }
    layout()->addWidget(box);
    m_inherited = new QCheckBox(QStringLiteral("Incl&ude Inherited Label"), this);
    CKVDialog::NameControl(m_inherited, 1446);
    layout()->addWidget(m_inherited);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
    connect(m_inherited, &QCheckBox::clicked, this, [this](bool on) { m_includeInherited = on ? 1 : 0; });
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) {
        m_modeValue = id;
        // Choosing all actions brings inherited labels back in. The field is set by hand because
        // setChecked does not emit clicked, so the box's own handler does not run.
        if (id == 0) {
            m_inherited->setChecked(true);
            m_includeInherited = 1;
        }
        // The ticks go over whatever the mode is; which radio was chosen is read separately
        // through Mode().
        m_sheet.SetActionFlags(TickedMask());
        ApplyEnableRules();
    });
}

void CPageHistoryQueryActions::SetIncludeInheritedLabels(int include)
{
    // Any non-zero value is stored as 1, so the getter returns only 0 or 1.
    m_includeInherited = include != 0 ? 1 : 0;
    m_inherited->setChecked(m_includeInherited != 0);
}

int CPageHistoryQueryActions::IncludeInheritedLabels() const
{
    return m_includeInherited;
}

int CPageHistoryQueryActions::Mode() const
{
    return m_modeValue;
}

// Joins the bits of the ticked boxes, enabled or not. No ticks give 0, and bits of the remembered
// mask that belong to no box are lost.
int CPageHistoryQueryActions::TickedMask() const
{
    int mask = 0;
    for (const auto& [box, bits] : m_boxes)
        if (box->isChecked())
            mask |= bits;
    return mask;
}

void CPageHistoryQueryActions::Initialise()
{
    // One matching bit is enough to tick a box. A remembered 0x20000 ticks "Pin/Unpin", and
    // TickedMask then returns the full 0x60000.
    for (const auto& [box, bits] : m_boxes)
        box->setChecked((m_mask & bits) != 0);
    // An empty mask also clears the inherited-label answer, replacing one set before the page was
    // first activated.
    if (m_mask == 0)
        SetIncludeInheritedLabels(0);
    Check(m_mode, m_modeValue == 0 ? 0 : 1);
    m_sheet.SetActionFlags(TickedMask());
}

void CPageHistoryQueryActions::ApplyEnableRules()
{
    const bool byItem = m_sheet.IsViewByItem();
    for (QAbstractButton* radio : m_mode->buttons())
        radio->setEnabled(byItem);
    // The boxes are open only in the view by item and with the second radio chosen. Disabling
    // leaves the ticks as they are, so they return when the mode is switched back.
    const bool selectable = byItem && m_mode->checkedId() == 1;
    for (const auto& [box, bits] : m_boxes)
        box->setEnabled(selectable);
    m_inherited->setEnabled(selectable);
}

// --- Comments

CPageHistoryQueryComments::CPageHistoryQueryComments(
    CPropertySheetHistoryOption& sheet, int mode, QString text)
    : CHistoryQueryPage(sheet, 415, QStringLiteral("Comments"))
    , m_modeValue(mode)
    , m_text(std::move(text))
{
    m_mode = AddRadios({{1246, QStringLiteral("Do &not filter by comments")},
        {1247, QStringLiteral("&Include any non-empty comments")},
        {1249, QStringLiteral("Include by &search string")}});
    m_edit = new QLineEdit(this);
    CKVDialog::NameControl(m_edit, 1420);
    m_edit->setMaxLength(kMaxCommentSearch);
    for (QAbstractButton* radio : m_mode->buttons())
        layout()->addWidget(radio);
    layout()->addWidget(m_edit);
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
    connect(m_mode, &QButtonGroup::idClicked, this, [this] { HandOver(); });
    // Setting the text from code also emits textChanged; the check ignores such changes until the
    // page counts as shown.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (WasShown())
            HandOver();
    });
}

int CPageHistoryQueryComments::Mode() const
{
    return m_modeValue;
}

// Sends both comment settings together so that no more than one filter is active: mode 1 gives
// flag 1 and an empty string, mode 2 gives flag 0 and the typed text, mode 0 clears both. The text
// stays in the edit when another mode is chosen.
void CPageHistoryQueryComments::HandOver()
{
    m_modeValue = m_mode->checkedId();
    m_sheet.SetNonEmptyCommentsOnly(m_modeValue == 1 ? 1 : 0);
    m_sheet.SetCommentSearchString(m_modeValue == 2 ? m_edit->text() : QString());
    ApplyEnableRules();
}

void CPageHistoryQueryComments::Initialise()
{
    // A mode outside 0 to 2 selects the first radio, no filtering. The radio is checked before the
    // text is set, so a handler run by the text change finds a valid mode.
    Check(m_mode, m_modeValue >= 0 && m_modeValue <= 2 ? m_modeValue : 0);
    m_edit->setText(m_text);
}

void CPageHistoryQueryComments::ApplyEnableRules()
{
    // With no radio checked yet the id is -1, and there is no answer to hand over.
    if (m_mode->checkedId() < 0)
        return;
    const bool byItem = m_sheet.IsViewByItem();
    for (QAbstractButton* radio : m_mode->buttons())
        radio->setEnabled(byItem);
    m_edit->setEnabled(byItem && m_mode->checkedId() == 2);
    // Each activation hands the answer over again.
    m_sheet.SetNonEmptyCommentsOnly(m_mode->checkedId() == 1 ? 1 : 0);
    m_sheet.SetCommentSearchString(m_mode->checkedId() == 2 ? m_edit->text() : QString());
}

// --- Sort

int* CPageHistoryQuerySort::RememberedPositions()
{
    // The first list has no "None", so its position 2 is "Date"; position 0 in the other two is
    // "None".
    static int positions[3] = {2, 0, 0};
    return positions;
}

CPageHistoryQuerySort::CPageHistoryQuerySort(
    CPropertySheetHistoryOption& sheet, int firstQuery, CHistorySortKeyArray keys)
    : CHistoryQueryPage(sheet, 416, QStringLiteral("Sort"))
    , m_firstQuery(firstQuery)
    , m_keys(std::move(keys))
{
    const char* const titles[] = {"S&ort by:", "&Then by:", "The&n by:"};
    const int listIds[] = {1427, 1030, 1031};
    const std::pair<int, const char*> radios[3][2] = {{{1246, "Ascend&ing"}, {1247, "&Descending"}},
        {{1248, "A&scending"}, {1249, "D&escending"}}, {{1250, "As&cending"}, {1251, "Descendin&g"}}};
    for (int rank = 0; rank < 3; ++rank) {
        auto* box = new QGroupBox(QString::fromLatin1(titles[rank]), this);
        auto* row = new QHBoxLayout(box);
        m_lists[rank] = new QComboBox(box);
        CKVDialog::NameControl(m_lists[rank], listIds[rank]);
        row->addWidget(m_lists[rank], 1);
        m_order[rank] = AddRadios({{radios[rank][0].first, QString::fromLatin1(radios[rank][0].second)},
            {radios[rank][1].first, QString::fromLatin1(radios[rank][1].second)}});
        for (QAbstractButton* radio : m_order[rank]->buttons())
            row->addWidget(radio);
        layout()->addWidget(box);
        connect(m_order[rank], &QButtonGroup::idClicked, this, [this] { Compose(); });
        connect(m_lists[rank], &QComboBox::currentIndexChanged, this, [this] {
            // Refilling a list changes its index and would call this handler again, so
            // m_refreshing stops the recursion.
            if (m_refreshing || !WasShown())
                return;
            RefreshLists();
            Compose();
        });
    }
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

// Rebuilds the second and third lists so that no key can be chosen twice, keeping each choice that
// is still allowed. If "User" is second and becomes first, the second list falls back to "None".
void CPageHistoryQuerySort::RefreshLists()
{
    m_refreshing = true;
    // The index is negative only while the first list is still empty, so it is filled once and
    // starts at "Date".
    if (m_lists[0]->currentIndex() < 0) {
        m_lists[0]->addItems(KeyNames().mid(1));
        m_lists[0]->setCurrentText(QStringLiteral("Date"));
    }
    const QString first = m_lists[0]->currentText();
    auto refill = [](QComboBox* list, const QStringList& excluded) {
        // Read before clear(), which drops the selection.
        const QString previous = list->currentText();
        list->clear();
        for (const QString& name : KeyNames())
            if (name == QStringLiteral("None") || !excluded.contains(name))
                list->addItem(name);
        list->setCurrentText(
            excluded.contains(previous) || previous.isEmpty() ? QStringLiteral("None") : previous);
    };
    refill(m_lists[1], {first});
    // Must follow the second list's refill, which may have changed the choice excluded here.
    // "None" stays available even when it is the second choice.
    refill(m_lists[2], {first, m_lists[1]->currentText()});
    m_refreshing = false;
}

void CPageHistoryQuerySort::Compose()
{
    CHistorySortKeyArray keys;
    for (int rank = 0; rank < 3; ++rank) {
        const int key = static_cast<int>(KeyNames().indexOf(m_lists[rank]->currentText())) - 1;
        // "None" adds no key, so a third key moves up behind the first when the second is "None".
        if (key >= 0)
            keys.push_back({key, m_order[rank]->checkedId() == 0 ? 1 : 0});
        // This is the index in the filtered list, not the key number: with "Date" first, position
        // 3 in the second list is "Version".
        RememberedPositions()[rank] = m_lists[rank]->currentIndex();
    }
    m_sheet.SetSortKeys(keys);
}

void CPageHistoryQuerySort::Initialise()
{
    // The first query ignores the remembered positions and sorts by date, newest first: Compose
    // sends the single key 2 with ascending 0.
    if (m_firstQuery != 0) {
        Check(m_order[0], 1);
        Check(m_order[1], 0);
        Check(m_order[2], 0);
        RefreshLists();
    } else {
        // This points at the live array, not a copy. Compose writes to it, so it must not run
        // until all three positions are restored.
        const int* remembered = RememberedPositions();
        for (int rank = 0; rank < 3; ++rank) {
            // What a position means depends on the lists above it, so the lists are filtered again
            // before each rank is restored, in order.
            RefreshLists();
            // RefreshLists has just cleared the flag; it is set again so that this index change
            // does not trigger Compose.
            m_refreshing = true;
            m_lists[rank]->setCurrentIndex(remembered[rank]);
            m_refreshing = false;
        }
        RefreshLists();
        for (int rank = 0; rank < 3; ++rank) {
            // Ranks beyond the remembered keys start as ascending.
            const bool ascending
                = rank >= static_cast<int>(m_keys.size()) || m_keys[static_cast<size_t>(rank)].ascending != 0;
            Check(m_order[rank], ascending ? 0 : 1);
        }
    }
    Compose();
}

void CPageHistoryQuerySort::ApplyEnableRules()
{
    const bool byItem = m_sheet.IsViewByItem();
    for (int rank = 0; rank < 3; ++rank) {
        m_lists[rank]->setEnabled(byItem);
        for (QAbstractButton* radio : m_order[rank]->buttons())
            radio->setEnabled(byItem);
    }
}
