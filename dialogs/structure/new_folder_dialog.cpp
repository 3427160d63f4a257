/*
 * Asks for a folder name and leaves creating the folder to the caller, who reads FolderName after
 * the dialog was accepted.
 */
#include "dialogs/structure/new_folder_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogNewFolder::CDialogNewFolder(QWidget* parent)
    : CKVDialog(TemplateId, QSize(212, 53), parent)
{
    setWindowTitle(QStringLiteral("New Folder"));
    auto* label = Add<QLabel>(0, 7, 9, 50, 8, QStringLiteral("New &Folder:"));
    m_name = Add<QLineEdit>(1010, 60, 7, 145, 13);
    label->setBuddy(m_name);
    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(2, QStringLiteral("Cancel"));
    Place(ok, 101, 32, 50, 14);
    Place(cancel, 155, 32, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Captures the button pointer by value; passing this as context ends the connection with the
    // dialog.
    connect(m_name, &QLineEdit::textChanged, this,
        [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    m_name->setText(QStringLiteral("New Folder"));
    // The proposed name is selected so that typing replaces it.
    m_name->selectAll();
}

QString CDialogNewFolder::FolderName() const
{
    // Returns the text as typed, including spaces around the name; the trimming in the enable test
    // affects only that test.
    return m_name->text();
}
