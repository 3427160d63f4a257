/*
 * Asks for one name and lets only permitted characters in. The mode chooses the caption, the label
 * and the character set; the text then controls the OK button, and the caller reads Name after the
 * dialog was accepted.
 */
#include "dialogs/compare/file_group_name_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

CFileGroupNameDialog::CFileGroupNameDialog(Mode mode, QWidget* parent)
    : CKVDialog(TemplateId, QSize(186, 62), parent)
{
    const bool group = mode == Mode::Group;
    setWindowTitle(group ? QStringLiteral("Add File Group") : QStringLiteral("Add File Type"));
    auto* label = Add<QLabel>(0, 7, 9, 40, 8, group ? QStringLiteral("&Name:") : QStringLiteral("&Type:"));
    m_name = Add<QLineEdit>(1010, 50, 7, 129, 13);
    label->setBuddy(m_name);
    // The star also admits the empty text, so the field can be cleared. For a type, a typed dot or
    // space is refused.
    const QString allowed = group ? QStringLiteral("[A-Za-z0-9 ]*") : QStringLiteral("[A-Za-z0-9]*");
    m_name->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), m_name));
    m_ok = MakeButton(1, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(2, QStringLiteral("Cancel"));
    Place(m_ok, 75, 41, 50, 14);
    Place(cancel, 129, 41, 50, 14);
    // Set by hand because textChanged does not fire before the first edit.
    m_ok->setEnabled(false);
    connect(m_name, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CFileGroupNameDialog::Name() const
{
    // The text is returned as typed; the trimming above only serves the OK button.
    return m_name->text();
}
