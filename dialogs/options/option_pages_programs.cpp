/*
 * Builds three pages of the Options sheet and moves their values between controls and records.
 * Each constructor lays out the controls and keeps references to records that the caller owns, so
 * those records must outlive the page. None of the constructors calls WriteControls, so the
 * controls carry no record values until it runs; ReadControls copies the other way. The check box
 * pages pair box and value by position alone, which means that the arrays on both sides must keep
 * the same order.
 */
#include "dialogs/options/option_pages_programs.h"

#include "mainwindow/ui_services.h"
#include "operations/external_tools.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// ---------------------------------------------------------------------------------------------------
// Difference

COptionPageDifference::COptionPageDifference(COptionDifferenceValues& values, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Difference"), parent)
    , m_values(values)
{
    struct Box
    {
        int id;
        const char* text;
    };
    // Row i here, m_boxes[i] and Members()[i] belong together: moving a row without the matching
    // move in Members would save one setting under another. The loop below runs to m_boxes.size(),
    // so there must be a row for each of the nine boxes.
    static constexpr Box boxes[] = {{1452, "Ignore &End-of-Line Terminator"}, {1264, "Ignore &Case"},
        {1518, "Ignore Ta&b"}, {1517, "Ignore &White Space"}, {1300, "Show &Identical Files"},
        {1489, "Show files that are only in the c&ompare location"},
        {1487, "Show files that are only in the to loca&tion"},
        {1266, "Show files that are &different in both places"},
        {1488, "Show files that are the &same in both places"}};
    Add<QGroupBox>(0, 7, 4, 233, 80, QStringLiteral("Settings for comparing files in Seamwright"));
    Add<QGroupBox>(0, 7, 90, 233, 66, QStringLiteral("Project Difference"));
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        // The first five boxes go into the upper group and the rest into the lower one, 13 units
        // apart: i = 4 gives 16 + 4 * 13 = 68, i = 5 starts again at 102, and i = 8 gives 102 + 3
        // * 13 = 141. That last box ends at 151, inside the group that ends at 90 + 66 = 156.
        const int top = i < 5 ? 16 + static_cast<int>(i) * 13 : 102 + static_cast<int>(i - 5) * 13;
        m_boxes[i] = Add<QCheckBox>(boxes[i].id, 14, top, 220, 10, QString::fromLatin1(boxes[i].text));
    }
}

// Gives both transfer loops one shared mapping from box index to field. The pointers lead into the
// caller's record, so a write through them changes it directly.
std::array<int*, 9> COptionPageDifference::Members()
{
    return {&m_values.ignoreEol, &m_values.ignoreCase, &m_values.ignoreTab, &m_values.ignoreWhitespace,
        &m_values.showIdentical, &m_values.onlyInCompare, &m_values.onlyInTo, &m_values.differentInBoth,
        &m_values.sameInBoth};
}

void COptionPageDifference::WriteControls()
{
    const auto members = Members();
    // Any nonzero value shows as checked, and ReadControls returns 1 for it: a stored 2 comes back
    // as 1.
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(*members[i] != 0);
}

void COptionPageDifference::ReadControls()
{
    const auto members = Members();
    for (size_t i = 0; i < m_boxes.size(); ++i)
        *members[i] = m_boxes[i]->isChecked() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------
// Command Dialogs

COptionPageCommandDialogs::COptionPageCommandDialogs(
    CCommandDialogFlags& listFlags, CCommandDialogFlags& treeFlags, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("Command Dialogs"), parent)
    , m_list(listFlags)
    , m_tree(treeFlags)
{
    Add<QGroupBox>(0, 7, 4, 233, 52, QString());
    auto* explanation = Add<QLabel>(1194, 14, 10, 220, 42,
        QStringLiteral("Check a command checkbox, and an \"Options\" dialog box will be displayed each time "
                       "you execute that command. Clear the checkbox, and the \"Options\" dialog box will be "
                       "displayed only when you hold the Shift key down."));
    // A QLabel keeps plain text on one line unless wrapping is on, and this text is far too long
    // for the 220-unit width.
    explanation->setWordWrap(true);
    Add<QGroupBox>(0, 7, 62, 114, 70, QStringLiteral("Commands used on files"));
    Add<QGroupBox>(0, 126, 62, 114, 70, QStringLiteral("Commands used on projects"));
    // In the order of the flag blocks: Get Latest, Checkout, Undo Checkout, then Edit And View or Deploy.
    m_listBoxes = {Add<QCheckBox>(1115, 14, 74, 100, 10, QStringLiteral("&Get Latest Version")),
        Add<QCheckBox>(1117, 14, 88, 100, 10, QStringLiteral("Chec&k Out")),
        Add<QCheckBox>(1116, 14, 102, 100, 10, QStringLiteral("&Undo Check Out")),
        Add<QCheckBox>(1256, 14, 116, 100, 10, QStringLiteral("Edit And &View"))};
    // The first three commands match m_listBoxes index by index, but index 3 differs: Web Deploy
    // here, Edit And View there.
    m_treeBoxes = {Add<QCheckBox>(1119, 133, 74, 100, 10, QStringLiteral("Ge&t Latest Version")),
        Add<QCheckBox>(1121, 133, 88, 100, 10, QStringLiteral("Check &Out")),
        Add<QCheckBox>(1120, 133, 102, 100, 10, QStringLiteral("U&ndo Check Out")),
        Add<QCheckBox>(1481, 133, 116, 100, 10, QStringLiteral("Web &Deploy"))};
}

void COptionPageCommandDialogs::WriteControls()
{
    // One index serves both blocks, so the 4 must agree with the sizes of the two box arrays and
    // of the flag blocks.
    for (size_t i = 0; i < 4; ++i) {
        m_listBoxes[i]->setChecked(m_list[i] != 0);
        m_treeBoxes[i]->setChecked(m_tree[i] != 0);
    }
}

// Stores all eight flags as 0 or 1, whether or not the user touched them.
void COptionPageCommandDialogs::ReadControls()
{
    for (size_t i = 0; i < 4; ++i) {
        m_list[i] = m_listBoxes[i]->isChecked() ? 1 : 0;
        m_tree[i] = m_treeBoxes[i]->isChecked() ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------------------------------
// External Programs

COptionPageExternalPrograms::COptionPageExternalPrograms(
    COptionProgramValues& values, COptionPageContext context, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("External Programs"), parent)
    , m_values(values)
    , m_context(std::move(context))
{
    Add<QGroupBox>(0, 7, 4, 233, 70, QStringLiteral("View/Edit"));
    Add<QLabel>(0, 14, 16, 200, 8, QStringLiteral("Application for &viewing/editing files:"));
    m_editor = Add<QLineEdit>(1108, 14, 27, 164, 13);
    auto* browseEditor = Add<QPushButton>(1105, 182, 27, 50, 14, QStringLiteral("&Browse..."));
    Add<QLabel>(0, 14, 45, 200, 8, QStringLiteral("Arguments for viewing/editing files:"));
    m_viewArguments = Add<QLineEdit>(1480, 14, 56, 218, 13);

    Add<QGroupBox>(0, 7, 80, 233, 98, QStringLiteral("Diff/Merge"));
    Add<QLabel>(0, 14, 92, 200, 8, QStringLiteral("Application for diff/merge:"));
    m_compareTool = Add<QLineEdit>(1109, 14, 103, 164, 13);
    auto* browseTool = Add<QPushButton>(1106, 182, 103, 50, 14, QStringLiteral("B&rowse..."));
    Add<QLabel>(0, 14, 121, 200, 8, QStringLiteral("Arguments for diff files:"));
    m_diffArguments = Add<QLineEdit>(1453, 14, 132, 218, 13);
    Add<QLabel>(0, 14, 149, 200, 8, QStringLiteral("Arguments for Three-way merge:"));
    m_mergeArguments = Add<QLineEdit>(1102, 14, 160, 218, 13);

    // Has to follow the creation of all five edits, because it sets texts on each of them and the
    // pointers are null until then.
    ExplainPrograms();

    // Push buttons in a QDialog are auto-default, so Enter in an edit could press one of them.
    // With this off, Enter does not open a file chooser by way of these buttons.
    for (QPushButton* button : {browseEditor, browseTool})
        button->setAutoDefault(false);
    // The handlers pass the record field, not the edit: Browse puts the chosen path into the field
    // and then refreshes the page from the record.
    connect(browseEditor, &QPushButton::clicked, this, [this] { Browse(m_values.editor); });
    connect(browseTool, &QPushButton::clicked, this, [this] { Browse(m_values.compareTool); });
}

void COptionPageExternalPrograms::ExplainPrograms()
{
    m_editor->setPlaceholderText(QStringLiteral("Empty: the desktop's default application"));
    m_viewArguments->setToolTip(QStringLiteral("%FILE% stands for the file; without it the file is the last "
                                               "argument. Used only with an application set above."));

    // Looked up once while the page is built, so the placeholder names the tool found at that
    // moment; one installed later appears when the page is built again.
    const QString standIn = InstalledDefaultTool(false);
    m_compareTool->setPlaceholderText(standIn.isEmpty()
            ? QStringLiteral("Empty: none installed (install meld)")
            : QStringLiteral("Empty: runs ") + standIn);
    m_compareTool->setToolTip(
        QStringLiteral("When empty, the first of meld, kdiff3 and kompare (compare only) "
                       "found on PATH runs with its own arguments."));
    m_diffArguments->setPlaceholderText(QStringLiteral("Needed, except for meld, kdiff3 and kompare"));
    m_diffArguments->setToolTip(
        QStringLiteral("Placeholders: %FIRST_FILE%, %SECOND_FILE% (files), %FIRST_DIR%, %SECOND_DIR% "
                       "(folders), %FIRST_LABEL%, %SECOND_LABEL%."));
    m_mergeArguments->setPlaceholderText(QStringLiteral("Needed, except for meld and kdiff3"));
    m_mergeArguments->setToolTip(QStringLiteral("Placeholders: %BASE_FILE%, %THEIRS_FILE%, %YOURS_FILE%, "
                                                "%RESULT_FILE%, %FIRST_LABEL%, %SECOND_LABEL%."));
}

void COptionPageExternalPrograms::WriteControls()
{
    m_editor->setText(m_values.editor);
    m_viewArguments->setText(m_values.viewArguments);
    m_compareTool->setText(m_values.compareTool);
    m_diffArguments->setText(m_values.diffArguments);
    m_mergeArguments->setText(m_values.mergeThreeArguments);
}

// Takes the texts exactly as typed, outer blanks included; only QueryClose trims.
void COptionPageExternalPrograms::ReadControls()
{
    m_values.editor = m_editor->text();
    m_values.viewArguments = m_viewArguments->text();
    m_values.compareTool = m_compareTool->text();
    m_values.diffArguments = m_diffArguments->text();
    m_values.mergeThreeArguments = m_mergeArguments->text();
}

bool COptionPageExternalPrograms::QueryClose()
{
    // The read must come before the trimming, because it overwrites both templates with the raw
    // text. A typed "  %FIRST_FILE% " ends up as "%FIRST_FILE%" in the record while the edit keeps
    // its blanks, so another ReadControls would bring them back. The sheet's CanClose skips the
    // active page in its own reading loop, which preserves the trimmed values.
    ReadControls();
    m_values.diffArguments = m_values.diffArguments.trimmed();
    m_values.mergeThreeArguments = m_values.mergeThreeArguments.trimmed();
    return true;
}

void COptionPageExternalPrograms::Browse(QString& program)
{
    // Saves what was typed in all five edits, since the WriteControls call at the end refills
    // every one of them from the record and would otherwise discard it.
    ReadControls();
    if (m_context.fileDialogs == nullptr)
        return;
    const QString chosen = m_context.fileDialogs->GetProgramFileName(this, QStringLiteral("Open"), QString());
    // An empty name means that nothing was chosen, and the program field keeps its text.
    if (chosen.isEmpty())
        return;
    // program refers to a field of m_values, so the assignment has to come after ReadControls,
    // which would replace the new path with the old text of the edit.
    program = chosen;
    WriteControls();
}
