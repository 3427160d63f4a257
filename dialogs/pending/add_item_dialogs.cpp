/*
 * Builds the small dialogs that ask for details before something is added: a comment and file type
 * for files, the same with a recursive switch for a folder, and a name for a file group or type.
 * Each constructor creates its controls and connects the buttons, and accessors read the controls
 * afterwards. The two dialogs with a file type share FileTypeBox, whose entry order is what their
 * FileType methods return. The name dialog guards its input in two steps: blank text disables OK,
 * and OnOK refuses unsuitable characters before accepting.
 */
#include "dialogs/pending/add_item_dialogs.h"

#include "dialogs/kit/comment_box.h"
#include "foundation/message_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdHelp = 9;

// Finds the combo box by its control id, so the caller must have added control 1174 to the dialog
// beforehand; the result of findChild is used without a null test.
QComboBox* FileTypeBox(CKVDialog& dialog, const QString& mergeableText)
{
    auto* box = dialog.findChild<QComboBox*>(CKVDialog::ControlName(1174));
    // The order must match the AddFileType constants, because FileType returns the bare index:
    // "Auto detect" stands third, index 2, which is AutoDetect.
    box->addItems({QStringLiteral("Binary"), mergeableText, QStringLiteral("Auto detect")});
    box->setCurrentIndex(AddFileType::AutoDetect);
    return box;
}
} // namespace

CDialogAddFile::CDialogAddFile(QWidget* parent)
    : CKVDialog(TemplateId, QSize(335, 119), parent)
{
    setWindowTitle(QStringLiteral("Add File"));
    auto* label = Add<QLabel>(1188, 7, 7, 60, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<CCommentBox>(1085, 7, 18, 262, 68, MaxCommentLength);
    label->setBuddy(m_comment);
    auto* typeLabel = Add<QLabel>(0, 7, 96, 40, 8, QStringLiteral("&File Type:"));
    Add<QComboBox>(1174, 50, 94, 90, 12);
    m_type = FileTypeBox(*this, QStringLiteral("Mergeable"));
    typeLabel->setBuddy(m_type);
    auto* ok = MakeButton(IdOk, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(IdCancel, QStringLiteral("Cancel"));
    auto* help = MakeButton(IdHelp, QStringLiteral("&Help"));
    Place(ok, 278, 7, 50, 14);
    Place(cancel, 278, 25, 50, 14);
    Place(help, 278, 43, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogAddFile::RequestHelp);
}

QString CDialogAddFile::Comment() const
{
    return m_comment->Text();
}

int CDialogAddFile::FileType() const
{
    return m_type->currentIndex();
}

CDialogAddFolder::CDialogAddFolder(
    const QString& projectPath, const QString& localFolder, bool recursive, QWidget* parent)
    : CKVDialog(TemplateId, QSize(321, 145), parent)
{
    setWindowTitle(QStringLiteral("Add Folder"));
    auto* label = Add<QLabel>(
        1189, 7, 7, 250, 8, QStringLiteral("Co&mment   %1").arg(NewProjectPath(projectPath, localFolder)));
    // The label contains a folder name from the disk; plain text keeps Qt from reading markup into
    // it.
    label->setTextFormat(Qt::PlainText);
    m_comment = Add<CCommentBox>(1190, 7, 18, 250, 90, MaxCommentLength);
    label->setBuddy(m_comment);
    m_recursive = Add<QCheckBox>(1043, 7, 118, 70, 10, QStringLiteral("&Recursive"));
    m_recursive->setChecked(recursive);
    auto* typeLabel = Add<QLabel>(0, 110, 119, 40, 8, QStringLiteral("&File Type:"));
    Add<QComboBox>(1174, 152, 117, 90, 12);
    m_type = FileTypeBox(*this, QStringLiteral("Mergable"));
    typeLabel->setBuddy(m_type);
    auto* ok = MakeButton(IdOk, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(IdCancel, QStringLiteral("Cancel"));
    auto* help = MakeButton(IdHelp, QStringLiteral("&Help"));
    Place(ok, 264, 7, 50, 14);
    Place(cancel, 264, 25, 50, 14);
    Place(help, 264, 43, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogAddFolder::RequestHelp);
}

QString CDialogAddFolder::NewProjectPath(const QString& projectPath, const QString& localFolder)
{
    QString folder = localFolder;
    // Trailing slashes are cut first, or the last component would be empty: "/src/app/" becomes
    // "/src/app", the name is "app", and under "$/Tools" the result is "$/Tools/app". The size
    // test stops the loop at "/" itself.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QString name = folder.mid(folder.lastIndexOf(u'/') + 1);
    return projectPath == QLatin1String("$/") ? projectPath + name : projectPath + u'/' + name;
}

QString CDialogAddFolder::Comment() const
{
    return m_comment->Text();
}

bool CDialogAddFolder::Recursive() const
{
    return m_recursive->isChecked();
}

int CDialogAddFolder::FileType() const
{
    return m_type->currentIndex();
}

// The group flag is kept because it decides more than the title: OnOK chooses the character rule
// by it, and HelpPage the page.
CDialogAddFileGroup::CDialogAddFileGroup(bool group, QWidget* parent)
    : CKVDialog(TemplateId, QSize(194, 61), parent)
    , m_group(group)
{
    setWindowTitle(group ? QStringLiteral("Add File Group") : QStringLiteral("Add File Type"));
    auto* label = Add<QLabel>(0, 7, 9, 30, 8, QStringLiteral("&Name:"));
    m_name = Add<QLineEdit>(1010, 38, 7, 149, 13);
    label->setBuddy(m_name);
    m_ok = MakeButton(IdOk, QStringLiteral("OK"), true);
    auto* cancel = MakeButton(IdCancel, QStringLiteral("Cancel"));
    auto* help = MakeButton(IdHelp, QStringLiteral("&Help"));
    Place(m_ok, 30, 38, 50, 14);
    Place(cancel, 84, 38, 50, 14);
    Place(help, 138, 38, 50, 14);
    // The new edit is empty and has sent no textChanged yet, so the first state of OK must be set
    // here.
    m_ok->setEnabled(false);
    connect(m_name, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_ok, &QPushButton::clicked, this, &CDialogAddFileGroup::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogAddFileGroup::RequestHelp);
}

QString CDialogAddFileGroup::Name() const
{
    return m_name->text();
}

bool CDialogAddFileGroup::IsAcceptableName(const QString& name, bool group, QString& message)
{
    // Stops at the first refused character and sets the message only then. A name of blanks alone
    // trims to nothing and is accepted here; the disabled OK button is what holds it back.
    for (const QChar c : name.trimmed()) {
        // isLetterOrNumber accepts letters of other scripts too, so the code limit is needed: "é",
        // code 233, is a letter but is refused.
        const bool asciiLetterOrDigit = c.unicode() < 128 && c.isLetterOrNumber();
        // Outer blanks are already trimmed, so this concerns inner ones: "Web 2" is accepted for a
        // group and refused for a file type.
        if (asciiLetterOrDigit || (group && c == u' '))
            continue;
        message = group ? QStringLiteral("Please input letters, numbers or space.")
                        : QStringLiteral("Please input letters or numbers.");
        return false;
    }
    return true;
}

void CDialogAddFileGroup::OnOK()
{
    QString message;
    if (!IsAcceptableName(m_name->text(), m_group, message)) {
        ShowMessage(message, MessageBoxStyle::IconError);
        // Returning without accept keeps the dialog open with the typed name, ready to be
        // corrected.
        return;
    }
    accept();
}
