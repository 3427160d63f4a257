/*
 * Edits a copy of the wildcard search settings. The constructor loads the controls from the
 * settings it is given, UpdateControls enables the fields that belong to the chosen date and size
 * modes, and ReadControls checks the numbers and writes everything back to m_settings. Both OK and
 * a click on a date or size mode go through ReadControls, so m_settings can change before the
 * dialog is accepted. The radio button ids equal the stored values, which lets them be loaded and
 * saved without translation.
 */
#include "dialogs/search/search_wildcard_dialog.h"

#include "foundation/message_service.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The unit box item that begins with the unit (the list holds "KB" and "MB").
void SelectUnit(QComboBox* box, const QString& unit)
{
    // The empty unit is ruled out because every text starts with an empty string, which would pick
    // the first item. A short "m" finds "MB"; without a match nothing is selected.
    for (int i = 0; i < box->count(); ++i)
        if (!unit.isEmpty() && box->itemText(i).startsWith(unit, Qt::CaseInsensitive)) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(-1);
}

// Six significant digits, as the field shows a number.
QString NumberText(double value)
{
    // Numbers make a round trip through this text: 1234567 is shown as 1.23457e+06 and read back
    // as 1234570, so digits past the sixth are lost even if the user changes nothing.
    return QString::number(value, 'g', 6);
}

} // namespace

CDialogWildcardSearch::CDialogWildcardSearch(const CWildcardSearchSettings& settings, QWidget* parent)
    : CKVDialog(TemplateId, QSize(308, 236), parent)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Search for Wildcard"));
    auto* patternLabel = Add<QLabel>(0, 7, 9, 40, 8, QStringLiteral("&Wildcard:"));
    m_pattern = Add<QLineEdit>(1498, 50, 7, 190, 13);
    patternLabel->setBuddy(m_pattern);
    m_refresh = Add<QCheckBox>(1497, 7, 25, 230, 10,
        QStringLiteral("&Refresh file lists (synchronize with server) before searching"));
    Add<QGroupBox>(0, 7, 40, 240, 50, QStringLiteral("Search Area"));
    m_area = new QButtonGroup(this);
    m_area->addButton(
        Add<QRadioButton>(1247, 14, 51, 210, 10, QStringLiteral("Search in &current project only")), 0);
    m_area->addButton(Add<QRadioButton>(1249, 14, 63, 210, 10,
                          QStringLiteral("Search in current project and &subprojects")),
        1);
    m_area->addButton(Add<QRadioButton>(1250, 14, 75, 210, 10, QStringLiteral("Search in &all projects")), 2);

    Add<QGroupBox>(0, 7, 94, 240, 64, QStringLiteral("Check In Date"));
    m_date = new QButtonGroup(this);
    // The ids of this group are the DateMode values, and those of the size group the SizeMode
    // values; Passes relies on that match.
    m_date->addButton(Add<QRadioButton>(1291, 14, 105, 120, 10, QStringLiteral("Do not filter by &date")), 0);
    m_date->addButton(Add<QRadioButton>(1292, 14, 119, 60, 10, QStringLiteral("Include past: ")), 1);
    m_days = Add<QLineEdit>(1506, 76, 117, 30, 13);
    Add<QLabel>(0, 110, 119, 30, 8, QStringLiteral("days"));
    m_date->addButton(Add<QRadioButton>(1499, 14, 137, 61, 10, QStringLiteral("Include &range: ")), 2);
    Add<QLabel>(0, 76, 139, 18, 8, QStringLiteral("From"));
    m_from = Add<QDateEdit>(1165, 94, 136, 70, 13);
    Add<QLabel>(0, 167, 139, 10, 8, QStringLiteral("To"));
    m_to = Add<QDateEdit>(1075, 176, 136, 70, 13);
    for (QDateEdit* picker : {m_from, m_to})
        picker->setCalendarPopup(true);

    Add<QGroupBox>(0, 7, 162, 240, 66, QStringLiteral("File Size"));
    m_size = new QButtonGroup(this);
    m_size->addButton(Add<QRadioButton>(1501, 14, 173, 120, 10, QStringLiteral("Do not filter by &size")), 0);
    m_size->addButton(Add<QRadioButton>(1502, 14, 189, 60, 10, QStringLiteral("&Less than")), 1);
    m_lessThan = Add<QLineEdit>(1507, 76, 187, 50, 13);
    m_lessThanUnit = Add<QComboBox>(1504, 130, 187, 40, 14);
    m_size->addButton(Add<QRadioButton>(1503, 14, 207, 60, 10, QStringLiteral("Abo&ve")), 2);
    m_above = Add<QLineEdit>(1508, 76, 205, 50, 13);
    m_aboveUnit = Add<QComboBox>(1505, 130, 205, 40, 14);
    // The items must be units that SizeLimit knows, because ReadControls stores their text as it
    // stands.
    for (QComboBox* units : {m_lessThanUnit, m_aboveUnit})
        units->addItems({QStringLiteral("KB"), QStringLiteral("MB")});

    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(2, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 252, 7, 50, 14);
    Place(cancel, 252, 25, 50, 14);
    Place(help, 252, 43, 50, 14);

    m_pattern->setText(settings.pattern);
    m_refresh->setChecked(settings.refresh != 0);
    // A stored value without a button, such as -1, gives null here and leaves the group with
    // nothing checked.
    if (QAbstractButton* b = m_area->button(settings.area))
        b->setChecked(true);
    if (QAbstractButton* b = m_date->button(settings.dateMode))
        b->setChecked(true);
    if (QAbstractButton* b = m_size->button(settings.sizeMode))
        b->setChecked(true);
    m_days->setText(QString::number(settings.days));
    // The picker shows the date alone; the time of day stays in m_settings, and ReadControls joins
    // the two again.
    m_from->setDate(settings.from.date());
    m_to->setDate(settings.to.date());
    m_lessThan->setText(NumberText(settings.lessThan));
    m_above->setText(NumberText(settings.above));
    SelectUnit(m_lessThanUnit, settings.lessThanUnit);
    SelectUnit(m_aboveUnit, settings.aboveUnit);
    // Setting the buttons from code does not emit idClicked, so the enabled states are set once by
    // hand.
    UpdateControls();
    // The pattern of the last search is offered selected: typing a new one replaces it.
    OpenOnField(m_pattern);

    // When a number cannot be read, the enabled states stay as they were, so the field that was
    // being edited remains open for correction.
    connect(m_date, &QButtonGroup::idClicked, this, [this] {
        if (ReadControls())
            UpdateControls();
    });
    connect(m_size, &QButtonGroup::idClicked, this, [this] {
        if (ReadControls())
            UpdateControls();
    });
    connect(ok, &QPushButton::clicked, this, &CDialogWildcardSearch::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogWildcardSearch::RequestHelp);
}

void CDialogWildcardSearch::UpdateControls()
{
    // With no date button checked the id is -1, and all three date fields are disabled.
    const int date = m_date->checkedId();
    m_days->setEnabled(date == 1);
    m_from->setEnabled(date == 2);
    m_to->setEnabled(date == 2);
    const int size = m_size->checkedId();
    // An id outside the three size modes leaves the size fields as they are.
    if (size < 0 || size > 2)
        return;
    m_lessThan->setEnabled(size == 1);
    m_lessThanUnit->setEnabled(size == 1);
    m_above->setEnabled(size == 2);
    m_aboveUnit->setEnabled(size == 2);
}

bool CDialogWildcardSearch::ReadControls()
{
    bool ok = false;
    // The numbers are checked whichever modes are chosen, so text that is no integer here stops OK
    // even with the date filter off.
    const int days = m_days->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowMessage(QStringLiteral("Please enter an integer."), MessageBoxStyle::IconError);
        m_days->setFocus();
        return false;
    }
    for (QLineEdit* field : {m_lessThan, m_above}) {
        field->text().trimmed().toDouble(&ok);
        if (!ok) {
            ShowMessage(QStringLiteral("Please enter a number."), MessageBoxStyle::IconError);
            field->setFocus();
            return false;
        }
    }
    // Stored as typed, without the asterisks of SearchPatternOf, so the user's own text can be
    // offered again.
    m_settings.pattern = m_pattern->text();
    m_settings.refresh = m_refresh->isChecked() ? 1 : 0;
    m_settings.area = m_area->checkedId();
    m_settings.dateMode = m_date->checkedId();
    m_settings.sizeMode = m_size->checkedId();
    m_settings.days = days;
    // The old time of day is kept: with 5 March 14:20 stored and 1 March picked, the start becomes
    // 1 March 14:20. Passes compares with that time, not with midnight.
    m_settings.from = QDateTime(m_from->date(), m_settings.from.time());
    m_settings.to = QDateTime(m_to->date(), m_settings.to.time());
    m_settings.lessThan = m_lessThan->text().trimmed().toDouble();
    m_settings.above = m_above->text().trimmed().toDouble();
    m_settings.lessThanUnit = m_lessThanUnit->currentText();
    m_settings.aboveUnit = m_aboveUnit->currentText();
    return true;
}

void CDialogWildcardSearch::OnOK()
{
    // On unreadable input the dialog stays open, after ReadControls has shown its message.
    if (ReadControls())
        accept();
}
