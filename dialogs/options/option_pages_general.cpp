/*
 * Builds the General, Files and View pages and carries their settings between controls and option
 * values. Each page holds a reference to its values: WriteControls shows them and ReadControls
 * stores what the controls hold, so a new option needs a line in both. List choices are stored as
 * the item's index. On closing, General and View first read their controls and then check the
 * values, and a false result keeps the sheet open. General also offers the actions around the temp
 * folder, and View corrects its line count while the user types.
 */
#include "dialogs/options/option_pages_general.h"

#include "foundation/client_temp_entries.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "mainwindow/ui_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

// Returns the combo box it was given, so a control can be created, filled and assigned in one
// expression. The order of the items is the meaning of the stored number; inserting one in the
// middle would change what existing settings select.
QComboBox* MakeList(QComboBox* combo, const QStringList& items)
{
    combo->addItems(items);
    return combo;
}

// A stored number outside the list selects nothing instead of a wrong item: 3 in a list of three
// items becomes -1. ReadControls then reads that -1 back unless the user picks an item.
void ShowIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// Options are kept as int: any value other than 0 shows as checked, and Checked gives back exactly
// 1 or 0. A stored 2 therefore returns as 1.
void ShowCheck(QCheckBox* box, int value)
{
    box->setChecked(value != 0);
}

int Checked(const QCheckBox* box)
{
    return box->isChecked() ? 1 : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// General

COptionPageGeneral::COptionPageGeneral(
    COptionGeneralValues& values, COptionPageContext context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("General"), parent)
    , m_values(values)
    , m_context(std::move(context))
{
    Add<QLabel>(0, 7, 9, 110, 8, QStringLiteral("&Double click on a file:"));
    m_doubleClick = MakeList(Add<QComboBox>(1091, 120, 7, 120, 13), {"Ask", "View", "Edit"});
    Add<QLabel>(0, 7, 25, 110, 8, QStringLiteral("Check in &unchanged files:"));
    m_unchanged = MakeList(Add<QComboBox>(1257, 120, 23, 120, 13), {"Ask", "Check In", "Undo Check Out"});
    Add<QLabel>(0, 7, 41, 110, 8, QStringLiteral("Co&nnection type:"));
    m_connection = MakeList(Add<QComboBox>(1391, 120, 39, 120, 13),
        {"Local connection", "Broad band connection", "Narrow band connection"});
    Add<QLabel>(0, 7, 57, 110, 8, QStringLiteral("Use &visual merge:"));
    m_visualMerge
        = MakeList(Add<QComboBox>(1392, 120, 55, 120, 13), {"Yes", "No", "Only if there are conflicts"});
    m_delta = Add<QCheckBox>(1088, 7, 73, 233, 10, QStringLiteral("Use D&elta transfer for data transfer"));
    m_recursive = Add<QCheckBox>(1089, 7, 85, 233, 10, QStringLiteral("Ac&t on projects recursively"));
    m_provider = Add<QCheckBox>(
        1090, 7, 97, 233, 10, QStringLiteral("&Make Vortelian BVT Keystead your default SCC provider"));
    m_exclusive = Add<QCheckBox>(1093, 7, 109, 233, 10, QStringLiteral("Always request e&xclusive locks"));
    m_checkSocket = Add<QCheckBox>(
        1094, 7, 121, 233, 10, QStringLiteral("C&heck if the socket is valid before network operation"));
    Add<QGroupBox>(0, 7, 135, 233, 64, QStringLiteral("Temporary files"));
    Add<QLabel>(0, 14, 147, 150, 8, QStringLiteral("Setting &folder for temporary files:"));
    m_tempFolder = Add<QLineEdit>(1010, 14, 158, 166, 13);
    auto* browse = Add<QPushButton>(1156, 184, 158, 50, 14, QStringLiteral("&Browse..."));
    auto* remove = Add<QPushButton>(1201, 14, 177, 120, 14, QStringLiteral("De&lete all temporary files"));
    // Without this, Enter pressed in the dialog could trigger Browse or the delete button, since
    // push buttons in a dialog are auto-default.
    for (QPushButton* button : {browse, remove})
        button->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &COptionPageGeneral::OnBrowse);
    connect(remove, &QPushButton::clicked, this, &COptionPageGeneral::OnDeleteTemporaryFiles);
    // A click moves the whole page into the values at once, ahead of QueryClose, and then shows
    // the values again. Reading has to come first, or WriteControls would undo the click and any
    // other pending change.
    connect(m_exclusive, &QCheckBox::clicked, this, [this] {
        ReadControls();
        WriteControls();
    });
}

void COptionPageGeneral::WriteControls()
{
    ShowIndex(m_doubleClick, m_values.doubleClick);
    ShowIndex(m_unchanged, m_values.checkInUnchanged);
    ShowIndex(m_connection, m_values.connectionType);
    ShowIndex(m_visualMerge, m_values.visualMerge);
    ShowCheck(m_delta, m_values.deltaTransfer);
    ShowCheck(m_recursive, m_values.recursive);
    ShowCheck(m_provider, m_values.makeDefaultProvider);
    ShowCheck(m_exclusive, m_values.exclusiveLocks);
    ShowCheck(m_checkSocket, m_values.checkSocket);
    m_tempFolder->setText(m_values.tempFolder);
}

void COptionPageGeneral::ReadControls()
{
    m_values.doubleClick = m_doubleClick->currentIndex();
    m_values.checkInUnchanged = m_unchanged->currentIndex();
    m_values.connectionType = m_connection->currentIndex();
    m_values.visualMerge = m_visualMerge->currentIndex();
    m_values.deltaTransfer = Checked(m_delta);
    m_values.recursive = Checked(m_recursive);
    m_values.makeDefaultProvider = Checked(m_provider);
    m_values.exclusiveLocks = Checked(m_exclusive);
    m_values.checkSocket = Checked(m_checkSocket);
    m_values.tempFolder = m_tempFolder->text();
}

bool COptionPageGeneral::QueryClose()
{
    // CheckTempFolder looks at m_values, not at the edit, so the typed folder has to be read
    // first.
    ReadControls();
    return CheckTempFolder();
}

bool COptionPageGeneral::CheckTempFolder()
{
    const QString folder = m_values.tempFolder.trimmed();
    // An empty or blank setting is accepted without a check.
    if (folder.isEmpty())
        return true;
    if (!QFileInfo::exists(folder)) {
        // Refusing to create the folder counts as a failed check, so the user returns to the page
        // with the typed text still there.
        const int answer = ShowMessage(QStringLiteral("Folder %1 not found, create?").arg(folder),
            MessageBoxStyle::OkCancel | MessageBoxStyle::IconQuestion);
        if (answer != MessageBoxResult::Ok)
            return false;
        // Both CGlobalFunctions calls here report failure as 0. The whole chain is requested, so
        // missing parent folders are covered as well.
        if (CGlobalFunctions::CreateDirectoryChain(folder) == 0) {
            ShowMessage(QStringLiteral("Can not create %1. The value will not be saved.").arg(folder),
                MessageBoxStyle::IconWarning);
            return false;
        }
        // A folder created just now is accepted directly; the usability check below is for folders
        // that already existed.
        return true;
    }
    QString message;
    // The call fills in the message that is shown when it returns 0.
    if (CGlobalFunctions::CheckTempFolder(folder, message) == 0) {
        ShowMessage(message, MessageBoxStyle::IconInformation);
        return false;
    }
    return true;
}

void COptionPageGeneral::OnBrowse()
{
    // WriteControls below refreshes the whole page, so pending changes in the other controls must
    // be in the values first or they would be lost. It also lets the dialog start from the folder
    // typed so far.
    ReadControls();
    if (m_context.fileDialogs == nullptr)
        return;
    const QString folder = m_context.fileDialogs->GetExistingDirectory(
        this, QStringLiteral("Setting folder for temporary files"), m_values.tempFolder.trimmed());
    // No folder came back, so the setting stays as it is.
    if (folder.isEmpty())
        return;
    m_values.tempFolder = folder;
    WriteControls();
}

void COptionPageGeneral::OnDeleteTemporaryFiles()
{
    // The second button, No, is the default, so a hasty Enter deletes nothing.
    const int answer = ShowMessage(QStringLiteral("Are you sure to delete all the temporary files?"),
        MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2);
    // The folder in use comes from the context, not from the edit: a path typed here but not yet
    // in force is never cleared. If none is in use, even a Yes removes nothing.
    if (answer != MessageBoxResult::Yes || m_context.tempFolderInUse.isEmpty())
        return;
    // The folder may be shared or hold the user's own files: only what the client makes there goes.
    ClientTempEntries::RemoveAllEntries(m_context.tempFolderInUse);
}

// ---------------------------------------------------------------------------------------------------
// Files

COptionPageFiles::COptionPageFiles(COptionFilesValues& values, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Files"), parent)
    , m_values(values)
{
    m_keep = Add<QCheckBox>(1096, 7, 7, 233, 10, QStringLiteral("Always &keep files checked out"));
    m_removeAfterCheckIn
        = Add<QCheckBox>(1097, 7, 19, 233, 10, QStringLiteral("Remove local copy after add or &check in"));
    m_removeAfterDelete
        = Add<QCheckBox>(1098, 7, 31, 233, 10, QStringLiteral("Remove local copy after &delete"));
    m_readOnly = Add<QCheckBox>(
        1099, 7, 43, 233, 10, QStringLiteral("&Use read only flag on files that are not checked out"));
    m_undoWarning = Add<QCheckBox>(
        1100, 7, 55, 233, 10, QStringLiteral("Dis&play warning for Undo check out of a modified file"));
    m_deploy = Add<QCheckBox>(1101, 7, 67, 233, 10, QStringLiteral("Deplo&y files after check in"));
    Add<QLabel>(0, 7, 85, 110, 8, QStringLiteral("Compare &files by:"));
    m_compareBy = MakeList(Add<QComboBox>(1176, 120, 83, 120, 13), {"Time", "Checksum"});
    Add<QLabel>(0, 7, 101, 110, 8, QStringLiteral("&Replace writable files:"));
    m_replace = MakeList(Add<QComboBox>(1175, 120, 99, 120, 13), {"Ask", "Replace", "Skip", "Merge"});
    Add<QLabel>(0, 7, 117, 110, 8, QStringLiteral("&Set date/time on local files:"));
    m_fileTime = MakeList(Add<QComboBox>(1371, 120, 115, 120, 13), {"Current", "Modification", "Check In"});
    Add<QLabel>(0, 7, 133, 110, 8, QStringLiteral("End-of-&Line:"));
    // The doubled backslashes make the list show the escape names as text, such as \r\n, rather
    // than real line breaks.
    m_eol = MakeList(Add<QComboBox>(1389, 120, 131, 120, 13),
        {"Native", QStringLiteral("Windows(\\r\\n)"), QStringLiteral("Unix(\\n)"),
            QStringLiteral("Mac(\\r)")});
}

void COptionPageFiles::WriteControls()
{
    ShowCheck(m_keep, m_values.alwaysKeepCheckedOut);
    ShowCheck(m_removeAfterCheckIn, m_values.removeAfterCheckIn);
    ShowCheck(m_removeAfterDelete, m_values.removeAfterDelete);
    ShowCheck(m_readOnly, m_values.readOnlyFlag);
    ShowCheck(m_undoWarning, m_values.undoWarning);
    ShowCheck(m_deploy, m_values.deployAfterCheckIn);
    ShowIndex(m_compareBy, m_values.compareBy);
    ShowIndex(m_replace, m_values.replaceWritable);
    ShowIndex(m_fileTime, m_values.setFileTime);
    ShowIndex(m_eol, m_values.endOfLine);
}

void COptionPageFiles::ReadControls()
{
    m_values.alwaysKeepCheckedOut = Checked(m_keep);
    m_values.removeAfterCheckIn = Checked(m_removeAfterCheckIn);
    m_values.removeAfterDelete = Checked(m_removeAfterDelete);
    m_values.readOnlyFlag = Checked(m_readOnly);
    m_values.undoWarning = Checked(m_undoWarning);
    m_values.deployAfterCheckIn = Checked(m_deploy);
    m_values.compareBy = m_compareBy->currentIndex();
    m_values.replaceWritable = m_replace->currentIndex();
    m_values.setFileTime = m_fileTime->currentIndex();
    m_values.endOfLine = m_eol->currentIndex();
}

// ---------------------------------------------------------------------------------------------------
// View

COptionPageView::COptionPageView(COptionViewValues& values, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("View"), parent)
    , m_values(values)
{
    Add<QLabel>(0, 7, 9, 170, 8, QStringLiteral("&Number of lines displayed in status window:"));
    // Only the edit's text counts as the line count; an empty edit stands for -1, meaning no
    // number was entered.
    m_lines = Add<QLineEdit>(1176, 180, 7, 60, 13);
    // Digits only: the edit never holds a sign or a separator.
    m_lines->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_lines));
    m_loginLog = Add<QCheckBox>(1472, 7, 27, 233, 10, QStringLiteral("&Display Login Log every time login"));
    // Hidden but still part of WriteControls and ReadControls, which is how its value survives the
    // page being read back.
    m_loginLog->hide();
    connect(m_lines, &QLineEdit::textEdited, this, &COptionPageView::OnLineCountEdited);
}

void COptionPageView::WriteControls()
{
    m_lines->setText(m_values.lineCount >= 0 ? QString::number(m_values.lineCount) : QString());
    ShowCheck(m_loginLog, m_values.loginLog);
}

void COptionPageView::ReadControls()
{
    // The edit holds digits only: no text is no number, and a number too long to read is above the
    // limit.
    const QString text = m_lines->text();
    bool ok = false;
    // Read as 64 bits and clamped before narrowing to int. Cast directly, 4294967297 would wrap to
    // 1 instead of landing on the limit.
    const qlonglong number = text.toLongLong(&ok);
    // Empty text must be tested before ok, because it fails to convert too and would otherwise
    // become the maximum. A 20-digit number such as 12345678901234567890 doesn't fit in 64 bits,
    // fails to convert and gives kMaxStatusLines.
    if (text.isEmpty())
        m_values.lineCount = -1;
    else
        m_values.lineCount
            = !ok ? kMaxStatusLines : static_cast<int>(std::clamp<qlonglong>(number, 0, kMaxStatusLines));
    m_values.loginLog = Checked(m_loginLog);
}

// Replaces the text with the number really stored as soon as the two differ: 007 becomes 7, and a
// number above the limit becomes the limit. Empty text is left alone so the user can clear the
// edit and type afresh. setText doesn't raise textEdited, so this method doesn't call itself.
void COptionPageView::OnLineCountEdited()
{
    ReadControls();
    if (m_values.lineCount >= 0 && m_lines->text() != QString::number(m_values.lineCount))
        m_lines->setText(QString::number(m_values.lineCount));
}

bool COptionPageView::QueryClose()
{
    // Reads the edit before checking, as CheckLineCount judges only m_values.lineCount.
    ReadControls();
    return CheckLineCount();
}

// ReadControls already clamps numbers, so after it only the -1 of an empty edit fails here. The
// upper bound matters when the check runs on a value that didn't come through ReadControls.
bool COptionPageView::CheckLineCount()
{
    if (m_values.lineCount >= 0 && m_values.lineCount <= kMaxStatusLines)
        return true;
    ShowMessage(
        QStringLiteral("Please enter an integer between 0 and 500000."), MessageBoxStyle::IconWarning);
    // With the edit focused and its text selected, the next digits typed replace the old entry.
    m_lines->setFocus();
    m_lines->selectAll();
    return false;
}
