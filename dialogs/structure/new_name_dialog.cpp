/*
 * Asks for a project name, starting from one taken from the source path. The dialog closes as
 * accepted only through OnOk, which runs the project name check on the same trimmed value that
 * Name later gives the caller, so the name checked and the name used are identical.
 */
#include "dialogs/structure/new_name_dialog.h"

#include "foundation/message_service.h"
#include "foundation/name_checks.h"
#include "workspace/directory_cache.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogNewName::CDialogNewName(const QString& sourcePath, QWidget* parent)
    : CKVDialog(TemplateId, QSize(204, 59), parent)
{
    setWindowTitle(QStringLiteral("New Name:"));
    auto* label = Add<QLabel>(0, 7, 10, 30, 8, QStringLiteral("Name:"));
    m_name = Add<QLineEdit>(1171, 40, 8, 157, 13);
    m_name->setMaxLength(256);
    label->setBuddy(m_name);
    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(1135, QStringLiteral("Cancel"));
    Place(ok, 93, 38, 50, 14);
    Place(cancel, 147, 38, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogNewName::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This looks at the untrimmed text, so a name of spaces still enables OK; it reaches the check
    // in OnOk as an empty string.
    connect(m_name, &QLineEdit::textChanged, this,
        [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
    QString parentPath;
    QString name;
    CDirectoryCache::SplitPath(sourcePath, parentPath, name);
    // Without a source path there is no last name to propose, so the root path is put in instead.
    m_name->setText(sourcePath.isEmpty() ? QStringLiteral("$/") : name);
    m_name->selectAll();
}

QString CDialogNewName::Name() const
{
    return m_name->text().trimmed();
}

void CDialogNewName::OnOk()
{
    QString refusal;
    // A refusal returns before accept, leaving the typed name in place to be corrected.
    if (!ValidateProjectName(Name(), refusal)) {
        ShowMessage(refusal, MessageBoxStyle::IconWarning);
        return;
    }
    accept();
}
