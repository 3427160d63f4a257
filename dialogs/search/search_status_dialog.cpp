/*
 * Lets the user choose which checked-out files to list and where, and carries both radio choices
 * from one OK to the next through a static record shared by all instances. The constructor lays
 * out the controls, presets them from that record or the caller's area, and connects the signals
 * last. The ids given to the radio buttons are the very numbers that StatusChoice and SearchArea
 * return. OnOK stores the choices before accepting, while Cancel goes straight to reject and
 * leaves the record as it was.
 */
#include "dialogs/search/search_status_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

struct RememberedChoices
{
    int status = 0;
    // Works as a marker because the area buttons have the ids 0 to 2. checkedId() also gives -1
    // when no button is checked, so an OK without an area leaves the caller's preset in force next
    // time.
    int area = -1; // none remembered
};

RememberedChoices& Remembered()
{
    static RememberedChoices choices;
    return choices;
}

} // namespace

void CDialogSearchStatus::ForgetRememberedChoices()
{
    Remembered() = {};
}

CDialogSearchStatus::CDialogSearchStatus(int area, const QString& loggedInUser, QWidget* parent)
    : CKVDialog(TemplateId, QSize(250, 136), parent)
{
    setWindowTitle(QStringLiteral("Search for Status"));
    Add<QGroupBox>(0, 7, 4, 180, 58, QStringLiteral("Status search"));
    m_status = new QButtonGroup(this);
    m_status->addButton(
        Add<QRadioButton>(1246, 14, 16, 168, 10, QStringLiteral("Display &all checked out files")), 0);
    m_status->addButton(
        Add<QRadioButton>(1247, 14, 30, 168, 10, QStringLiteral("Display &files checked out to:")), 1);
    m_user = Add<QLineEdit>(1010, 24, 43, 156, 13);
    Add<QGroupBox>(0, 7, 67, 180, 62, QStringLiteral("Search area"));
    m_area = new QButtonGroup(this);
    m_area->addButton(
        Add<QRadioButton>(1249, 14, 79, 168, 10, QStringLiteral("Search in &current project only")), 0);
    m_area->addButton(Add<QRadioButton>(1250, 14, 94, 168, 10,
                          QStringLiteral("Search in current project and all &subprojects")),
        1);
    m_area->addButton(
        Add<QRadioButton>(1284, 14, 109, 168, 10, QStringLiteral("Search in a&ll projects")), 2);
    auto* ok = MakeButton(1134, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 194, 7, 50, 14);
    Place(cancel, 194, 25, 50, 14);
    Place(help, 194, 43, 50, 14);

    const RememberedChoices& remembered = Remembered();
    m_status->button(remembered.status)->setChecked(true);
    // With a preset of 1 and nothing remembered, 1 is shown; after an OK with 2, the next dialog
    // shows 2 even if the caller passes 0.
    const int shownArea = remembered.area != -1 ? remembered.area : area;
    // button() returns null for an id outside the group; no area is then checked.
    if (QAbstractButton* button = m_area->button(shownArea))
        button->setChecked(true);
    m_user->setText(loggedInUser);
    // setChecked does not emit idClicked, so the user box needs this direct call to start in the
    // right state.
    OnStatusClicked();
    connect(m_status, &QButtonGroup::idClicked, this, &CDialogSearchStatus::OnStatusClicked);
    connect(ok, &QPushButton::clicked, this, &CDialogSearchStatus::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogSearchStatus::RequestHelp);
}

QString CDialogSearchStatus::UserName() const
{
    return m_user->text();
}

int CDialogSearchStatus::StatusChoice() const
{
    return m_status->checkedId();
}

int CDialogSearchStatus::SearchArea() const
{
    return m_area->checkedId();
}

void CDialogSearchStatus::OnStatusClicked()
{
    m_user->setEnabled(m_status->checkedId() == 1);
}

void CDialogSearchStatus::OnOK()
{
    Remembered().status = StatusChoice();
    Remembered().area = SearchArea();
    accept();
}
