/*
 * Maps the four stored option codes to combo box selections, and on OK maps the selections back to
 * codes, saves them and runs the plan sorted from them. Position i means the same kind of
 * difference in kLists, in the labels, in the codes array and in m_choices, so these must keep one
 * order. Both ways into the dialog's data go through the option callbacks: the constructor loads
 * once to preset the boxes, and accept loads again before it stores.
 */
#include "dialogs/differences/reconcile_dialog.h"

#include "workspace/client_options.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

using namespace ReconcileCode;

struct Entry
{
    const char* text;
    int code;
};

// The order inside a list matters, because IndexOfCode falls back to index 0. Code 4 in list 1 is
// not found and so selects "Add to project", while code 0 is found at index 2 and selects
// "Ignore".
const std::vector<Entry> kLists[] = {
    {{"Get", Get}, {"Ignore", Ignore}},
    {{"Add to project", AddToProject}, {"Delete from folder", DeleteFromFolder}, {"Ignore", Ignore}},
    {{"Check In", CheckIn}, {"Undo Check Out", UndoCheckOut}, {"Get", Get}, {"Ignore", Ignore}},
    {{"Get", Get}, {"Ignore", Ignore}},
};

// The entry a stored code selects; a code the list lacks selects its first entry ("Get" for a
// non-zero code of the two-entry lists).
int IndexOfCode(int list, int code)
{
    const std::vector<Entry>& entries = kLists[list];
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].code == code)
            return int(i);
    return 0;
}

} // namespace

CReconcileChoices ReconcileChoicesFromOptions(const CClientOptions& options)
{
    CReconcileChoices choices;
    choices.notInWorkingFolder = options.GetReconcileNotInWorkingFolder() != 0 ? Get : Ignore;
    // Going through the list replaces a code that does not belong here: a stored 5 yields
    // AddToProject, a stored 2 stays DeleteFromFolder.
    choices.notInProject = kLists[1][size_t(IndexOfCode(1, options.GetReconcileNotInProject()))].code;
    choices.haveCheckedOut = kLists[2][size_t(IndexOfCode(2, options.GetReconcileHaveCheckedOut()))].code;
    choices.notCheckedOut = options.GetReconcileNotCheckedOut() != 0 ? Get : Ignore;
    return choices;
}

void StoreReconcileChoices(const CReconcileChoices& choices, CClientOptions& options)
{
    options.SetReconcileNotInWorkingFolder(choices.notInWorkingFolder);
    options.SetReconcileNotInProject(choices.notInProject);
    options.SetReconcileHaveCheckedOut(choices.haveCheckedOut);
    options.SetReconcileNotCheckedOut(choices.notCheckedOut);
}

// The rows are copied into the dialog, but the steps are kept by reference and must outlive it.
CReconcileDialog::CReconcileDialog(const CReconcileRows& rows, const QString& userName,
    IReconcileSteps& steps, std::function<CClientOptions()> loadOptions,
    std::function<void(CClientOptions&)> saveOptions, QWidget* parent)
    : QDialog(parent)
    , m_rows(rows)
    , m_userName(userName)
    , m_steps(steps)
    , m_loadOptions(std::move(loadOptions))
    , m_saveOptions(std::move(saveOptions))
{
    setWindowTitle(QStringLiteral("Reconcile all differences for ") + rows.projectPath);
    auto* layout = new QVBoxLayout(this);
    const char* labels[]
        = {"&Files that are not in your working folder:", "Files that are not in the &project:",
            "Files that you have &checked out:", "Files that you do &not have checked out:"};
    QFormLayout* forms[2] {};
    const char* groups[]
        = {"Reconcile files that appear in only one list...", "Reconcile files that appear in both lists..."};
    for (int g = 0; g < 2; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(groups[g]), this);
        forms[g] = new QFormLayout(box);
        layout->addWidget(box);
    }
    const CReconcileChoices stored = ReconcileChoicesFromOptions(m_loadOptions());
    const int codes[]
        = {stored.notInWorkingFolder, stored.notInProject, stored.haveCheckedOut, stored.notCheckedOut};
    // i / 2 puts boxes 0 and 1 into the first group and 2 and 3 into the second. Each entry
    // carries its code as item data, which ReadChoices reads back, so texts can change without
    // touching the stored codes.
    for (int i = 0; i < 4; ++i) {
        m_choices[i] = new QComboBox(this);
        for (const Entry& entry : kLists[i])
            m_choices[i]->addItem(QString::fromUtf8(entry.text), entry.code);
        m_choices[i]->setCurrentIndex(IndexOfCode(i, codes[i]));
        forms[i / 2]->addRow(QString::fromUtf8(labels[i]), m_choices[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CReconcileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CReconcileChoices CReconcileDialog::ReadChoices() const
{
    CReconcileChoices choices;
    choices.notInWorkingFolder = m_choices[0]->currentData().toInt();
    choices.notInProject = m_choices[1]->currentData().toInt();
    choices.haveCheckedOut = m_choices[2]->currentData().toInt();
    choices.notCheckedOut = m_choices[3]->currentData().toInt();
    return choices;
}

void CReconcileDialog::accept()
{
    const CReconcileChoices choices = ReadChoices();
    // Loading afresh keeps the other options as the loader gives them now, instead of writing back
    // values from when the dialog opened.
    CClientOptions options = m_loadOptions();
    StoreReconcileChoices(choices, options);
    m_saveOptions(options);
    // The choices are already saved here, so ending through reject loses nothing; the caller just
    // sees that no step ran.
    if (choices.AllIgnored()) {
        reject();
        return;
    }
    // RunReconcileSteps starts no step on a non-zero flag, so it is cleared first. The dialog then
    // closes as accepted whatever the flag holds; Status() tells the difference.
    m_status = 0;
    RunReconcileSteps(SortReconcileRows(m_rows, choices, m_userName), m_steps, m_status);
    QDialog::accept();
}
