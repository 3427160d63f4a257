/*
 * Finds a user's shelvesets, lists them, and deletes or unshelves the chosen one. The selection
 * handler copies the single selected shelveset into m_selected, and the details and unshelve
 * actions work from that copy. Before anything is sent, BuildUnshelveTargets gives each file a
 * local path, asking for working folders where needed; if one file cannot be placed, the operation
 * is not started. The dialog is accepted only after a successful unshelve, which callers take as
 * the signal to refresh.
 */
#include "dialogs/pending/unshelve_dialog.h"

#include "commands/working_folder_check.h"
#include "dialogs/pending/shelve_dialogs.h"
#include "dialogs/working_folder/set_working_folder_dialog.h"
#include "foundation/message_service.h"
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/main_frame.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {
// "$/Lib/a.txt" gives "$/Lib", and "$/Lib" gives "$/" instead of a bare "$". The parent of "$/" is
// "$/" again, so a loop that climbs with this needs its own stop at the root.
QString ParentProject(const QString& path)
{
    const int slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("$/");
    const QString parent = path.left(slash);
    return parent == QLatin1String("$") ? QStringLiteral("$/") : parent;
}

bool IsRoot(const QString& path)
{
    return path == QLatin1String("$/") || path == QLatin1String("$");
}
} // namespace

// Works on all files or none: targets may be used only when it returns true. False with a message
// means a name could not be used locally; false with an empty message means that no working folder
// was obtained.
bool BuildUnshelveTargets(const CShelvedItemRecordArray& files, const CUnshelveTargetLookup& lookup,
    CKeyedTextArray& targets, QString& message)
{
    targets.clear();
    message.clear();
    CShelvedItemRecordArray sorted = files;
    // Files of one folder come next to each other, so questions about working folders follow path
    // order. The targets therefore come out in sorted order, not in the order of the input, and
    // are matched to files by their key.
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const CShelvedItemRecord& a, const CShelvedItemRecord& b) {
            return a.serverPath.compare(b.serverPath, Qt::CaseInsensitive) < 0;
        });
    for (const CShelvedItemRecord& file : sorted) {
        const QString name = file.serverPath.mid(file.serverPath.lastIndexOf(u'/') + 1);
        QString project = ParentProject(file.serverPath);
        QStringList between;
        // Climbs to the nearest project that is known and remembers the folders passed on the way.
        // For "$/A/B/C/f.txt" with only "$/A" known, between becomes C, then B and C, and the
        // search ends at "$/A".
        while (!lookup.projectKnown(project)) {
            // When even the root is unknown the remembered folders are dropped, and the file is
            // placed directly in the root's working folder. The break is essential, as climbing
            // from the root would never end.
            if (IsRoot(project)) {
                between.clear();
                project = QStringLiteral("$/");
                break;
            }
            between.prepend(project.mid(project.lastIndexOf(u'/') + 1));
            project = ParentProject(project);
        }
        // This may open a dialog, so an empty answer is the normal way to stop the whole run.
        QString local = lookup.ensureWorkingFolder(project);
        if (local.isEmpty())
            return false;
        between << name;
        // Adds one component at a time so that each name is checked by itself. With "D:\w" as the
        // folder of "$/A", the example above grows through B and C to f.txt below it.
        for (const QString& component : between) {
            QString joined;
            if (!JoinServerNameToLocalFolder(local, component, joined)) {
                message = QStringLiteral("The shelved file %1 has a name that cannot be used in a local "
                                         "path; nothing was unshelved.")
                              .arg(file.serverPath);
                // Paths already worked out for earlier files are discarded too, so a refused name
                // leaves nothing to unshelve.
                targets.clear();
                return false;
            }
            local = joined;
        }
        targets.emplace_back(file.value1, local);
    }
    return true;
}

CDialogUnshelve::CDialogUnshelve(CMainFrame& frame, QWidget* parent)
    : CKVDialog(TemplateId, QSize(447, 281), parent)
    , m_frame(frame)
{
    setWindowTitle(QStringLiteral("Unshelve"));
    Add<QGroupBox>(0, 7, 7, 433, 30, QStringLiteral("Find shelvesets"));
    auto* userLabel = Add<QLabel>(0, 14, 20, 40, 8, QStringLiteral("User &name:"));
    m_user = Add<QLineEdit>(1010, 58, 18, 200, 13);
    userLabel->setBuddy(m_user);
    auto* find = MakeButton(1201, QStringLiteral("&Find"));
    Place(find, 264, 17, 50, 14);
    auto* resultsLabel = Add<QLabel>(0, 7, 43, 40, 8, QStringLiteral("&Results:"));
    m_list = Add<CCheckListCtrl>(1417, 7, 54, 376, 220, CCheckListCtrl::Flavour::Dialog);
    resultsLabel->setBuddy(m_list);
    m_list->setHeaderLabels(
        {QStringLiteral("Shelveset Name"), QStringLiteral("Date"), QStringLiteral("Comment")});
    m_list->header()->resizeSection(0, 150);
    m_list->header()->resizeSection(1, 220);
    m_list->header()->resizeSection(2, 220);
    m_details = MakeButton(3, QStringLiteral("&Details..."));
    m_delete = MakeButton(4, QStringLiteral("De&lete"));
    m_unshelve = MakeButton(1, QStringLiteral("&Unshelve"), true);
    auto* close = MakeButton(2, QStringLiteral("&Close"));
    auto* help = MakeButton(1202, QStringLiteral("&Help"));
    Place(m_details, 390, 54, 50, 14);
    Place(m_delete, 390, 72, 50, 14);
    Place(m_unshelve, 390, 90, 50, 14);
    Place(close, 390, 108, 50, 14);
    Place(help, 390, 126, 50, 14);
    // Stays this way until a row is selected; OnSelectionChanged is what switches the buttons on.
    EnableButtons(false, false, false);
    m_list->SetForwardDoubleClick([this] { OnDoubleClick(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CDialogUnshelve::OnSelectionChanged);
    connect(find, &QPushButton::clicked, this, &CDialogUnshelve::OnFind);
    connect(m_details, &QPushButton::clicked, this, &CDialogUnshelve::OnDetails);
    connect(m_delete, &QPushButton::clicked, this, &CDialogUnshelve::OnDelete);
    connect(m_unshelve, &QPushButton::clicked, this, &CDialogUnshelve::OnUnshelve);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogUnshelve::RequestHelp);
}

// Takes shelvesets that were already fetched and does not contact the server. The first row is
// selected after the sort is reset, so that it is the first one the user sees.
void CDialogUnshelve::SetShelvesets(const QString& userName, const CShelvesetRecordArray& shelvesets)
{
    m_userName = userName;
    m_user->setText(userName);
    m_shelvesets = shelvesets;
    Fill();
    m_list->ResetSort();
    SelectFirst();
}

void CDialogUnshelve::EnableButtons(bool details, bool remove, bool unshelve)
{
    m_details->setEnabled(details);
    m_delete->setEnabled(remove);
    m_unshelve->setEnabled(unshelve);
}

void CDialogUnshelve::Fill()
{
    m_list->clear();
    for (int i = 0; i < static_cast<int>(m_shelvesets.size()); ++i) {
        const CShelvesetRecord& shelveset = m_shelvesets[i];
        // The index i links the row to m_shelvesets. Whoever replaces that array must call Fill
        // again, or the rows point at other shelvesets.
        m_list->AddRow({shelveset.name, ShelveDateText(shelveset.date), shelveset.comment}, i, false, false);
    }
}

void CDialogUnshelve::SelectFirst()
{
    if (m_list->topLevelItemCount() == 0)
        return;
    m_list->setCurrentItem(m_list->topLevelItem(0));
    m_list->setFocus(Qt::OtherFocusReason);
}

// One row enables all three buttons and copies its shelveset; several rows allow only Delete. In
// that case m_selected keeps its former value, which is harmless to the disabled buttons, and the
// double-click handler checks the row count itself.
void CDialogUnshelve::OnSelectionChanged()
{
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty()) {
        EnableButtons(false, false, false);
        m_selected.items.clear();
    } else if (rows.size() == 1) {
        EnableButtons(true, true, true);
        const int record = m_list->RecordOf(rows.front());
        if (record >= 0 && record < static_cast<int>(m_shelvesets.size()))
            m_selected = m_shelvesets[record];
    } else {
        EnableButtons(false, true, false);
    }
}

// Reads the name box again, so an edited name counts for Find and also for the reload after
// Delete. Old results are cleared before the request: after a failure or cancel the list is empty
// and not out of date.
void CDialogUnshelve::Search()
{
    m_userName = m_user->text();
    m_shelvesets.clear();
    m_selected.items.clear();
    int cancelled = 0;
    QString message;
    CShelvesetRecordArray found;
    if (OperationSucceeded(
            m_frame.GetProgressRunner().GetShelvesets(m_userName, found, cancelled, message), cancelled))
        m_shelvesets = std::move(found);
}

void CDialogUnshelve::OnFind()
{
    // The rows go before Search replaces the array they index, and the buttons are off while the
    // request runs.
    m_list->clear();
    EnableButtons(false, false, false);
    Search();
    Fill();
    m_list->ResetSort();
    SelectFirst();
}

void CDialogUnshelve::OnDelete()
{
    // The second button is the default, so pressing Enter by habit does not delete anything.
    if (ShowMessage(QStringLiteral("Do you really want to delete the shelveset(s)?"),
            MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion | MessageBoxStyle::DefaultButton2)
        != MessageBoxResult::Yes)
        return;
    // The array must stay unchanged during this loop, because the rows refer to it by index; that
    // is why the reload waits until the end. Results of single deletions are not examined: the
    // reload shows what the server still holds.
    for (const int row : m_list->SelectedRows()) {
        const int record = m_list->RecordOf(row);
        if (record < 0 || record >= static_cast<int>(m_shelvesets.size()))
            continue;
        int cancelled = 0;
        QString message;
        m_frame.GetProgressRunner().DeleteShelveset(m_shelvesets[record].shelvesetId, cancelled, message);
    }
    EnableButtons(false, false, false);
    Search();
    Fill();
    SelectFirst();
}

// The user can uncheck files and choose whether the shelveset stays on the server. If the unshelve
// fails, this dialog remains open with its list intact.
void CDialogUnshelve::OnDetails()
{
    CDialogShelveDetails details(m_selected, nullptr);
    if (details.exec() != QDialog::Accepted)
        return;
    if (Unshelve(details.CheckedFiles(), details.PreserveOnServer()))
        accept();
}

// Does nothing for several rows or for a shelveset without files, although the Details button does
// open for the latter.
void CDialogUnshelve::OnDoubleClick()
{
    if (m_list->SelectedRows().size() == 1 && !m_selected.items.empty())
        OnDetails();
}

void CDialogUnshelve::OnUnshelve()
{
    // The direct route takes all files and keeps the shelveset on the server; removing it is
    // offered only through the details dialog.
    if (Unshelve(m_selected.items, true))
        accept();
}

// The files must belong to m_selected, since its id is sent along with them; both callers meet
// this. Returns false when the runner is busy, when a file has no target, and when the operation
// fails or is cancelled.
bool CDialogUnshelve::Unshelve(const CShelvedItemRecordArray& files, bool preserve)
{
    if (m_frame.GetProgressRunner().IsBusy())
        return false;
    CClientOptions options(m_frame.UserHive(), m_frame.Secrets());
    QString status;
    options.Load(status);
    CDirectoryCache& cache = m_frame.GetSession().GetDirectoryCache();
    const SetWorkingFolderDialog setWorkingFolder = [this](const QString& project, QWidget* parent) {
        CDialogSetWorkingFolder dialog(m_frame, project, parent);
        dialog.exec();
    };
    CUnshelveTargetLookup lookup;
    lookup.projectKnown = [&cache](const QString& project) { return cache.ProjectExists(project); };
    // Turns a refused or failed working folder into an empty string, the stop sign of
    // BuildUnshelveTargets. The captures by reference are valid because the lookup is used only
    // within this call.
    lookup.ensureWorkingFolder = [&](const QString& project) {
        return EnsureWorkingFolder(cache, project, setWorkingFolder, this) ? cache.GetWorkingFolder(project)
                                                                           : QString();
    };
    CKeyedTextArray targets;
    QString message;
    if (!BuildUnshelveTargets(files, lookup, targets, message)) {
        // Without a message there is nothing to report, so only an unusable file name is written
        // to the output.
        if (!message.isEmpty())
            m_frame.WriteOutputLine(message, 0);
        return false;
    }
    int cancelled = 0;
    COperationResultArray results;
    const int result = m_frame.GetProgressRunner().UnshelveFiles(m_selected.shelvesetId, files, targets,
        preserve ? 1 : 0, options.GetFileModifiedAction(), options.GetCompareFilesBy(), options.GetEolStyle(),
        options.GetSetFileTime(), cancelled, message, results);
    return OperationSucceeded(result, cancelled);
}
