/*
 * Shows pending check-ins to be shelved and the contents of one stored shelveset, both as check
 * lists. A row carries the index of its record, so sorting the list never disturbs the link to the
 * data. In the Shelve dialog, Fill builds the rows, Collect turns the check marks into path and id
 * arrays, and those arrays decide whether Shelve is enabled and what is sent to the server. The
 * details dialog works on its own copy of the shelveset and only gathers the checked files for its
 * caller.
 */
#include "dialogs/pending/shelve_dialogs.h"

#include "dialogs/kit/comment_box.h"
#include "foundation/global_functions.h"
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pending_checkins_pane.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "platform/computer_name.h"
#include "workspace/client_options.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

namespace {
// Without a '/' lastIndexOf gives -1, so the text starts at 0 and the whole path is returned.
QString NameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The server path up to its last '/', "$/" when that '/' follows "$".
QString ServerFolder(const QString& path)
{
    const int slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return path;
    // In "$/a.txt" the last '/' is at 1 and the result is "$/"; in "$/Lib/a.txt" it is at 5 and
    // the result is "$/Lib".
    return slash == 1 ? path.left(2) : path.left(slash);
}

// Column widths are shares of the list window as placed; its viewport has no size until the dialog shows.
void SetListColumns(CCheckListCtrl& list, const QStringList& titles, const std::vector<int>& tenths)
{
    list.setHeaderLabels(titles);
    // A floor of 400 keeps the columns readable if the list is still narrow. At that width the
    // shares 4, 6 and 6 give 80, 120 and 120 pixels, because the shares are counted in twentieths.
    const int width = std::max(list.width(), 400);
    for (int i = 0; i < static_cast<int>(tenths.size()); ++i)
        list.header()->resizeSection(i, width * tenths[i] / 20);
}
} // namespace

QString ShelveFolderPart(const QString& path)
{
    // A backslash counts only when there is no '/' at all. "C:\src\a.txt" has its last one at 6
    // and gives "C:\src"; "$/a.txt" gives "$/"; a bare file name gives an empty string.
    int separator = path.lastIndexOf(u'/');
    if (separator < 0)
        separator = path.lastIndexOf(u'\\');
    if (separator < 0)
        return QString();
    // A one-character folder ("$" or the local root) keeps its separator.
    return separator <= 1 ? path.left(separator + 1) : path.left(separator);
}

QString ShelveDateText(uint64_t fileTime)
{
    return CGlobalFunctions::FileTimeToLocalDateTime(fileTime).toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Builds the controls at fixed template positions and wires them up, but loads no records. The
// computer name is read once here, and Fill compares each record with it to see which files are
// checked out on this machine.
CDialogShelve::CDialogShelve(CMainFrame& frame, QWidget* parent)
    : CKVDialog(TemplateId, QSize(441, 303), parent)
    , m_frame(frame)
    , m_computerName(GetLocalComputerName())
{
    setWindowTitle(QStringLiteral("Shelve"));
    auto* nameLabel = Add<QLabel>(0, 7, 9, 60, 8, QStringLiteral("Sh&elveset name:"));
    m_name = Add<QLineEdit>(1010, 70, 7, 300, 13);
    m_name->setMaxLength(MaxNameLength);
    nameLabel->setBuddy(m_name);
    auto* commentLabel = Add<QLabel>(0, 7, 25, 60, 8, QStringLiteral("Co&mment:"));
    m_comment = Add<CCommentBox>(1011, 7, 36, 363, 44, MaxCommentLength);
    commentLabel->setBuddy(m_comment);
    Add<QLabel>(0, 7, 86, 60, 8, QStringLiteral("Source Files:"))->setTextFormat(Qt::PlainText);
    m_list = Add<CCheckListCtrl>(1417, 7, 97, 427, 180, CCheckListCtrl::Flavour::Dialog);
    m_list->setIconSize(QSize(16, 16));
    m_preserve = Add<QCheckBox>(1263, 7, 284, 160, 10, QStringLiteral("Preser&ve Pending Changes Locally"));
    m_preserve->setChecked(true);
    m_shelve = MakeButton(1, QStringLiteral("&Shelve"), true);
    auto* refresh = MakeButton(6, QStringLiteral("&Refresh"));
    auto* cancel = MakeButton(3, QStringLiteral("&Cancel"));
    auto* help = MakeButton(4, QStringLiteral("&Help"));
    Place(m_shelve, 384, 7, 50, 14);
    Place(refresh, 384, 25, 50, 14);
    Place(cancel, 384, 43, 50, 14);
    Place(help, 384, 61, 50, 14);
    SetListColumns(*m_list,
        {QStringLiteral("Name"), QStringLiteral("Local Path"), QStringLiteral("Server Path")}, {4, 6, 6});
    // The callback gets a row position, which changes with sorting, so it is turned into a record
    // index first. The range test gives an empty tooltip for a row that has no matching record.
    m_list->SetTooltipProvider([this](const CCheckListCtrl& list, int row) {
        const int record = list.RecordOf(row);
        return record >= 0 && record < static_cast<int>(m_records.size()) ? RowTooltip(m_records[record])
                                                                          : QString();
    });
    // Nothing is named or checked yet. UpdateShelveButton enables the button later, after a change
    // to the name or to the checks.
    m_shelve->setEnabled(false);
    connect(m_name, &QLineEdit::textChanged, this, &CDialogShelve::UpdateShelveButton);
    connect(m_list, &CCheckListCtrl::ChecksChanged, this, &CDialogShelve::Collect);
    connect(m_shelve, &QPushButton::clicked, this, &CDialogShelve::OnShelve);
    connect(refresh, &QPushButton::clicked, this, &CDialogShelve::OnRefresh);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogShelve::RequestHelp);
}

void CDialogShelve::SetRecords(
    const CPendingCheckinArray& records, const CPendingCheckinArray& toCheck, const QString& comment)
{
    m_records = records;
    m_toCheck = toCheck;
    m_comment->setPlainText(comment);
    Fill();
}

// Covers a dialog shown without SetRecords. Once filled, a later show leaves the list alone;
// filling it again would throw away the user's check marks.
void CDialogShelve::showEvent(QShowEvent* event)
{
    CKVDialog::showEvent(event);
    if (!m_filled)
        Fill();
}

QString CDialogShelve::RowTooltip(const CPendingCheckin& record)
{
    // Takes whichever separator comes last, so a mixed path such as "C:\src/a.txt" is cut to
    // "C:\src". With neither separator both searches give -1 and the path is shown whole.
    const int backslash = std::max(record.localPath.lastIndexOf(u'/'), record.localPath.lastIndexOf(u'\\'));
    return QStringLiteral("Name:%1\nServer Path:%2\nLocal Path:%3\nVersion:%4\nLast Change Time:%5")
        .arg(NameOf(record.serverPath), ServerFolder(record.serverPath),
            backslash < 0 ? record.localPath : record.localPath.left(backslash),
            QString::number(record.number1), ShelveDateText(record.date));
}

void CDialogShelve::Fill()
{
    m_filled = true;
    // Adding rows can report check changes. While this flag is set Collect returns at once, so it
    // does not run on a half-built list; the flag must be cleared before the call to Collect at
    // the end.
    m_filling = true;
    m_list->clear();
    for (int i = 0; i < static_cast<int>(m_records.size()); ++i) {
        const CPendingCheckin& record = m_records[i];
        const bool here = IsCheckedOutHere(record, m_computerName);
        QString localFolder = ShelveFolderPart(record.localPath);
        // A file checked out elsewhere is marked with its machine, for example "[PC2]C:\src",
        // which tells the user why the row cannot be checked.
        if (!here)
            localFolder = u'[' + record.checkOutMachine.trimmed() + u']' + localFolder;
        // Matches by item id and not by position, so checks survive a Refresh that returns the
        // records in another order or number.
        const bool wanted = std::any_of(m_toCheck.begin(), m_toCheck.end(),
            [&record](const CPendingCheckin& other) { return other.itemId == record.itemId; });
        // The index i is what RecordOf later returns. A record from another machine is neither
        // checkable nor checked, even if it was asked for.
        m_list->AddRow({NameOf(record.serverPath), localFolder, ShelveFolderPart(record.serverPath)}, i, here,
            here && wanted);
    }
    m_filling = false;
    if (m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->topLevelItem(0)->setSelected(true);
    }
    m_list->ResetSort();
    // Needed even when no check changed: the arrays and the button still describe the previous
    // rows until this runs.
    Collect();
}

// Rebuilds all three arrays from the rows. They are parallel: position n in each describes the
// same file, so a new filter must skip an entry in all of them or in none.
void CDialogShelve::Collect()
{
    if (m_filling)
        return;
    m_checkedServerPaths.clear();
    m_checkedLocalPaths.clear();
    m_checkedIds.clear();
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const int record = m_list->RecordOf(row);
        if (!m_list->IsChecked(row) || record < 0 || record >= static_cast<int>(m_records.size()))
            continue;
        m_checkedServerPaths << m_records[record].serverPath;
        m_checkedLocalPaths << m_records[record].localPath;
        m_checkedIds.push_back(m_records[record].itemId);
    }
    UpdateShelveButton();
}

// A name of blanks only counts as missing, in line with OnShelve, which sends the trimmed name.
void CDialogShelve::UpdateShelveButton()
{
    m_shelve->setEnabled(
        !m_name->text().trimmed().isEmpty() && !m_checkedServerPaths.isEmpty() && !m_records.empty());
}

void CDialogShelve::OnRefresh()
{
    // The checked records are copied before m_records is cleared, because the list gives only
    // indexes into that array. Fill then uses the copies to restore the checks.
    m_toCheck.clear();
    for (const int record : m_list->CheckedRecords()) {
        if (record >= 0 && record < static_cast<int>(m_records.size()))
            m_toCheck.push_back(m_records[record]);
    }
    // If the fetch fails or is cancelled, the records stay empty, and Fill leaves an empty list
    // with Shelve disabled.
    m_records.clear();
    int cancelled = 0;
    QString message;
    CProgressRunner& runner = m_frame.GetProgressRunner();
    if (OperationSucceeded(runner.GetPendingCheckins(cancelled, message), cancelled))
        m_records = m_frame.GetSession().GetCacheServices().GetPendingCheckins();
    Fill();
}

void CDialogShelve::OnShelve()
{
    // Reads the checks afresh and updates the button, so the test below judges the same state that
    // is about to be sent.
    Collect();
    if (!m_shelve->isEnabled())
        return;
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    // The operation takes its undo, compare and line-ending settings from the options, so without
    // them nothing is sent and the dialog stays open.
    if (!options.Load(status))
        return;
    // One zero id is enough to clear the flag: ids 12, 0 and 7 send 0, while 12, 5 and 7 send 1.
    // The list cannot be empty here, as the button would then be disabled.
    const bool allIdsKnown
        = std::all_of(m_checkedIds.begin(), m_checkedIds.end(), [](uint64_t id) { return id != 0; });
    int cancelled = 0;
    QString message;
    COperationResultArray results;
    const int result = m_frame.GetProgressRunner().ShelveFiles(m_name->text().trimmed(), m_checkedServerPaths,
        m_checkedLocalPaths, m_checkedIds, m_comment->Text().trimmed(), m_preserve->isChecked() ? 1 : 0,
        allIdsKnown ? 1 : 0, 1, options.GetUndoCheckOutChangedFile() != 0 ? 1 : 2,
        options.GetCompareFilesBy(), options.GetEolStyle(), options.GetReadOnlyFlagForNotCheckout(),
        options.GetSetFileTime(), cancelled, message, results);
    // Once the shelveset is on the server the dialog closes, whatever became of the undo that
    // follows: a second Shelve would store it again.
    const bool stored = std::any_of(
        results.begin(), results.end(), [](const COperationResult& row) { return row.done != 0; });
    // In the remaining cases the dialog stays open with its name, comment and checks, so the user
    // can try again.
    if (OperationSucceeded(result, cancelled) || stored)
        accept();
}

// Keeps a copy of the shelveset, so the tooltips and the collected files do not depend on the
// caller's object. All files start checked, and the header fields are read-only.
CDialogShelveDetails::CDialogShelveDetails(const CShelvesetRecord& shelveset, QWidget* parent)
    : CKVDialog(TemplateId, QSize(474, 274), parent)
    , m_shelveset(shelveset)
{
    setWindowTitle(QStringLiteral("Shelveset Details"));
    const auto field = [this](int id, const QString& label, int y, const QString& text) {
        auto* caption = Add<QLabel>(0, 7, y + 2, 60, 8, label);
        auto* edit = Add<QLineEdit>(id, 70, y, 340, 13);
        edit->setReadOnly(true);
        edit->setText(text);
        caption->setBuddy(edit);
    };
    field(1010, QStringLiteral("S&helveset Name:"), 7, shelveset.name);
    field(1011, QStringLiteral("U&ser:"), 24, shelveset.user);
    field(1101, QStringLiteral("&Date:"), 41, ShelveDateText(shelveset.date));
    field(1102, QStringLiteral("Co&mment"), 58, shelveset.comment);
    m_list = Add<CCheckListCtrl>(1417, 7, 78, 460, 168, CCheckListCtrl::Flavour::Dialog);
    m_preserve = Add<QCheckBox>(1263, 7, 254, 160, 10, QStringLiteral("Preser&ve shelveset on server"));
    m_preserve->setChecked(true);
    m_unshelve = MakeButton(1, QStringLiteral("&Unshelve"), true);
    auto* cancel = MakeButton(2, QStringLiteral("&Cancel"));
    auto* help = MakeButton(1201, QStringLiteral("&Help"));
    Place(m_unshelve, 309, 253, 50, 14);
    Place(cancel, 363, 253, 50, 14);
    Place(help, 417, 253, 50, 14);
    SetListColumns(*m_list, {QStringLiteral("File Name"), QStringLiteral("Sever Path")}, {5, 10});
    m_list->SetTooltipProvider([this](const CCheckListCtrl& list, int row) {
        const int file = list.RecordOf(row);
        return file >= 0 && file < static_cast<int>(m_shelveset.items.size())
            ? FileTooltip(m_shelveset.items[file])
            : QString();
    });
    m_filling = true;
    for (int i = 0; i < static_cast<int>(shelveset.items.size()); ++i) {
        const QString& path = shelveset.items[i].serverPath;
        m_list->AddRow({NameOf(path), ShelveFolderPart(path)}, i, true, true);
    }
    m_filling = false;
    if (m_list->topLevelItemCount() > 0)
        m_list->topLevelItem(0)->setSelected(true);
    m_list->ResetSort();
    // Called by hand because the check signal is connected only further down. It must come before
    // the next statement, since it disables Unshelve whenever no file is checked and would undo
    // the exception for an empty shelveset.
    Collect();
    // A shelveset without files leaves Unshelve enabled.
    m_unshelve->setEnabled(shelveset.items.empty() || !m_checked.empty());
    connect(m_list, &CCheckListCtrl::ChecksChanged, this, &CDialogShelveDetails::Collect);
    connect(m_unshelve, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogShelveDetails::RequestHelp);
}

bool CDialogShelveDetails::PreserveOnServer() const
{
    return m_preserve->isChecked();
}

QString CDialogShelveDetails::FileTooltip(const CShelvedItemRecord& file)
{
    return QStringLiteral("Name: %1\nServer Path: %2\nVersion: %3\nModification Time: %4")
        .arg(NameOf(file.serverPath), ServerFolder(file.serverPath),
            QString::number(static_cast<int32_t>(file.version & 0xffffffffU)),
            QLocale().toString(
                CGlobalFunctions::FileTimeToLocalDateTime(file.modificationTime), QLocale::ShortFormat));
}

// Copies the checked files in full, so CheckedFiles can still be read after the dialog has closed.
// Any later change of checks goes through here and disables Unshelve when none are left.
void CDialogShelveDetails::Collect()
{
    if (m_filling)
        return;
    m_checked.clear();
    for (const int file : m_list->CheckedRecords()) {
        if (file >= 0 && file < static_cast<int>(m_shelveset.items.size()))
            m_checked.push_back(m_shelveset.items[file]);
    }
    if (m_unshelve != nullptr)
        m_unshelve->setEnabled(!m_checked.empty());
}
