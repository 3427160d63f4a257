/*
 * Asks for a new name for one label and renames it on the server. SetLabel has to come before
 * exec, which otherwise returns Rejected without showing the dialog. It keeps a pointer to the
 * caller's array, so that array must outlive the dialog's use and keep its order. OnOK looks for a
 * clash in the same array, then sends the request; success updates the record and closes the
 * dialog, while a clash or failure leaves it open.
 */
#include "dialogs/labels/label_rename_dialog.h"

#include "dialogs/labels/label_helper.h"
#include "foundation/message_service.h"
#include "mainwindow/link_labels.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogLabelRename::CDialogLabelRename(QWidget* parent)
    : CKVDialog(TemplateId, QSize(304, 75), parent)
{
    setWindowTitle(QStringLiteral("Label Rename"));
    Add<QLabel>(0, 7, 9, 50, 8, QStringLiteral("Old Name:"));
    m_oldName = Add<CTipStatic>(1365, 60, 9, 180, 8);
    auto* newLabel = Add<QLabel>(0, 7, 30, 50, 8, QStringLiteral("&New Name:"));
    m_newName = Add<QLineEdit>(1171, 60, 28, 180, 13);
    m_newName->setMaxLength(MaxNameLength);
    newLabel->setBuddy(m_newName);
    m_ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(2, QStringLiteral("Cancel"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(m_ok, 250, 7, 47, 14);
    Place(cancel, 250, 25, 47, 14);
    Place(help, 250, 43, 47, 14);
    m_ok->setEnabled(false);
    connect(m_newName, &QLineEdit::textChanged, this, &CDialogLabelRename::OnNewNameChanged);
    connect(m_ok, &QPushButton::clicked, this, &CDialogLabelRename::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogLabelRename::RequestHelp);
}

// An index out of range changes nothing, so a fresh dialog then refuses to run. OnOK relies on
// this check when it indexes the array.
void CDialogLabelRename::SetLabel(CLabelRecordArray& labels, int index, const QString& itemPath)
{
    if (index < 0 || static_cast<size_t>(index) >= labels.size())
        return;
    m_labels = &labels;
    m_index = index;
    m_itemPath = itemPath;
    const QString& name = labels[static_cast<size_t>(index)].labelName;
    m_oldName->SetText(name);
    m_newName->setText(name);
    m_ok->setEnabled(false);
}

int CDialogLabelRename::exec()
{
    if (m_labels == nullptr)
        return QDialog::Rejected;
    return CKVDialog::exec();
}

// A change of case alone, "Beta" to "beta", does not enable OK.
void CDialogLabelRename::OnNewNameChanged()
{
    const QString name = m_newName->text().trimmed();
    m_ok->setEnabled(!name.isEmpty() && name.compare(m_oldName->Text(), Qt::CaseInsensitive) != 0);
}

void CDialogLabelRename::OnOK()
{
    const QString name = m_newName->text().trimmed();
    if (m_labels == nullptr || name.isEmpty())
        return;
    // A clash needs both the same name and the same createdAt path, ignoring case; the same name
    // under another path is allowed.
    for (const CLabelRecord& record : *m_labels)
        if (record.labelName.compare(name, Qt::CaseInsensitive) == 0
            && record.createdAt.compare(m_itemPath, Qt::CaseInsensitive) == 0) {
            MessageService().ShowMessageBox(this, QStringLiteral("Show Labels"),
                QStringLiteral("A label with the same label name has already been applied to '%1'.")
                    .arg(LabelRecordField::ItemPath(record)),
                MessageBoxStyle::Ok | MessageBoxStyle::IconError, 0);
            return;
        }
    CLabelRecord& record = (*m_labels)[static_cast<size_t>(m_index)];
    CLabelHelper helper;
    helper.SetOwner(this);
    if (helper.RenameLabel(record.labelId, name) == 0)
        return;
    record.labelName = name;
    accept();
}
