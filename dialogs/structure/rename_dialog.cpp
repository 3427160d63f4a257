/*
 * Asks for one name and passes it to a caller's action that does the renaming. The text field
 * drives the OK button, and OnOk runs the action, whose result decides whether the dialog closes
 * or stays for another try.
 */
#include "dialogs/structure/rename_dialog.h"
#include "resources/icon_resources.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialogRename::CDialogRename(const QString& name, std::function<bool(const QString&)> rename, QWidget* parent)
    : CKVDialog(TemplateId, QSize(231, 61), parent)
    , m_rename(std::move(rename))
{
    setWindowTitle(QStringLiteral("Rename  ") + name);
    setWindowIcon(QIcon(IconResourcePath(461)));
    auto* label = Add<QLabel>(0, 7, 10, 45, 8, QStringLiteral("New &Name:"));
    m_name = Add<QLineEdit>(1171, 55, 8, 169, 13);
    m_name->setMaxLength(256);
    label->setBuddy(m_name);
    auto* ok = MakeButton(1273, QStringLiteral("OK"), true);
    auto* close = MakeButton(1274, QStringLiteral("Close"));
    auto* help = MakeButton(1048, QStringLiteral("&Help"));
    Place(ok, 65, 38, 50, 14);
    Place(close, 120, 38, 50, 14);
    Place(help, 175, 38, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDialogRename::OnOk);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogRename::RequestHelp);
    // Connected before the first setText, so that the given name goes through the same check as
    // typed text.
    connect(m_name, &QLineEdit::textChanged, this,
        [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    m_name->setText(name);
    m_name->selectAll();
}

void CDialogRename::OnOk()
{
    const QString name = m_name->text().trimmed();
    // Repeats the button's rule, so the action never receives a blank name.
    if (name.isEmpty())
        return;
    // The action must be callable, as it is not tested for being empty here.
    if (m_rename(name)) {
        accept();
        return;
    }
    // After a refusal the whole name is selected, so typing replaces it at once.
    m_name->setFocus();
    m_name->selectAll();
}
