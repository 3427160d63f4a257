/*
 * Builds the dialog that asks whether to view a file or check it out, and with which program, then
 * turns the answers back into a choice. The constructor fills the controls from the choice it is
 * given and keeps that choice in m_choice, which is not changed afterwards. Choice copies m_choice
 * and lays the current state of the controls over it, so the dialog object must still exist when
 * it is called. OK also writes the Shift box to the client options before it accepts.
 */
#include "dialogs/items/view_edit_dialog.h"

#include "foundation/global_functions.h"
#include "mainwindow/ui_services.h"
#include "platform/app_folders.h"
#include "resources/icon_resources.h"
#include "workspace/client_options.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Index of this dialog's entry in the list from GetListCommandDialogs; OnOk stores 0 there for
// "only with Shift" and 1 otherwise.
constexpr size_t ShowListEditAndView = 3;
constexpr int ViewIcon = 445;
constexpr int EditIcon = 446;
} // namespace

// The pointers are kept, not owned, so what they point to must outlive the dialog. Null is
// allowed: without hive or secrets OK stores nothing, and without fileDialogs Browse does nothing.
CDialogViewEditFile::CDialogViewEditFile(const CViewEditChoice& choice, CRegistryStore* hive,
    CSecretStore* secrets, IFileDialogs* fileDialogs, QWidget* parent)
    : CKVDialog(TemplateId, QSize(310, 146), parent)
    , m_choice(choice)
    , m_hive(hive)
    , m_secrets(secrets)
    , m_fileDialogs(fileDialogs)
{
    setWindowTitle(QStringLiteral("File ") + choice.itemPath);
    setWindowIcon(QIcon(IconResourcePath(choice.viewByDefault ? ViewIcon : EditIcon)));
    Add<QGroupBox>(0, 7, 4, 240, 38, QStringLiteral("Do you want to"));
    m_view = Add<QRadioButton>(1246, 14, 14, 228, 10,
        QStringLiteral("&View %1's copy of this file").arg(QString::fromLatin1(AppIdentity::MessageCaption)));
    m_edit = Add<QRadioButton>(
        1247, 14, 27, 228, 10, QStringLiteral("&Check out this file and edit it in your working folder"));
    Add<QGroupBox>(0, 7, 46, 240, 74, QStringLiteral("Select an external editor application"));
    m_default = Add<QRadioButton>(
        1249, 14, 56, 228, 10, QStringLiteral("Use the system &default application for this file type"));
    m_application = Add<QRadioButton>(1250, 14, 69, 70, 10, QStringLiteral("Use &Application"));
    m_program = Add<QLineEdit>(1406, 86, 68, 104, 12);
    m_browse = Add<QPushButton>(1156, 194, 67, 46, 14, QStringLiteral("&Browse..."));
    // Add leaves a button as Qt makes it, and in a dialog that means auto-default: it would take
    // Enter while it has the focus. MakeButton turns this off for the others.
    m_browse->setAutoDefault(false);
    Add<QLabel>(0, 14, 87, 60, 8, QStringLiteral("Arguments"));
    m_arguments = Add<QLineEdit>(1480, 86, 85, 154, 12);
    m_onlyWithShift = Add<QCheckBox>(
        1162, 7, 128, 240, 10, QStringLiteral("Only show this dialog when the &Shift key is down"));
    // All four radio buttons are children of the dialog, not of the group boxes, so Qt would treat
    // them as one exclusive set. Two groups let the action and the program be chosen
    // independently.
    auto* actions = new QButtonGroup(this);
    actions->addButton(m_view);
    actions->addButton(m_edit);
    auto* programs = new QButtonGroup(this);
    programs->addButton(m_default);
    programs->addButton(m_application);
    auto* ok = MakeButton(1273, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 253, 7, 50, 14);
    Place(cancel, 253, 24, 50, 14);
    Place(help, 253, 41, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogViewEditFile::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogViewEditFile::RequestHelp);
    // One connection is enough: the group is exclusive, so a switch either way toggles m_default.
    connect(m_default, &QRadioButton::toggled, this, &CDialogViewEditFile::OnProgramChoice);
    connect(m_browse, &QPushButton::clicked, this, &CDialogViewEditFile::OnBrowse);

    m_program->setText(choice.program);
    m_arguments->setText(choice.arguments);
    (choice.program.isEmpty() ? m_default : m_application)->setChecked(true);
    (choice.viewByDefault || choice.disableEdit ? m_view : m_edit)->setChecked(true);
    m_edit->setEnabled(!choice.disableEdit);
    m_onlyWithShift->setChecked(!choice.showAlways);
    // Checking m_application above leaves m_default unchecked and sends no toggled signal, so the
    // fields are set here for both cases.
    OnProgramChoice();
}

void CDialogViewEditFile::OnProgramChoice()
{
    const bool application = m_application->isChecked();
    m_program->setEnabled(application);
    m_arguments->setEnabled(application);
    m_browse->setEnabled(application);
}

void CDialogViewEditFile::OnBrowse()
{
    if (m_fileDialogs == nullptr)
        return;
    // Programs here seldom have an extension, so All Files matches every file.
    const QString chosen
        = m_fileDialogs->GetOpenFileName(this, QString(), m_program->text().left(kMaxLocalPath),
            QStringLiteral("Program Files(*.exe *.com *.bat *.pif);;All Files(*)"));
    // An empty result leaves the program already entered in place.
    if (!chosen.isEmpty())
        m_program->setText(chosen);
}

// With the system default chosen, program and arguments come back empty, although the disabled
// boxes may still show text.
CViewEditChoice CDialogViewEditFile::Choice() const
{
    CViewEditChoice choice = m_choice;
    choice.view = m_view->isChecked();
    choice.program = m_application->isChecked() ? m_program->text().trimmed() : QString();
    choice.arguments = m_application->isChecked() ? m_arguments->text() : QString();
    choice.showAlways = !m_onlyWithShift->isChecked();
    return choice;
}

void CDialogViewEditFile::OnOk()
{
    if (m_hive != nullptr && m_secrets != nullptr) {
        CClientOptions options(*m_hive, *m_secrets);
        QString status;
        // The stored options are loaded first and one flag is replaced, so that saving keeps the
        // list's other flags.
        options.Load(status);
        CCommandDialogFlags flags = options.GetListCommandDialogs();
        flags[ShowListEditAndView] = m_onlyWithShift->isChecked() ? 0 : 1;
        options.SetListCommandDialogs(flags);
        options.Save(status);
    }
    accept();
}
