/*
 * Collects two paths, local or under "$/", each with an optional version or label, then compares
 * them as files or as projects. Edits to a path, type or version run UpdateControls, which decides
 * what is shown and whether OK is enabled. OK and the "..." buttons work on snapshots from
 * ReadSide that must go through ValidatePaths first, because that step also fills in the item ids
 * the later queries use. File mode then hands both sides to the runner, while project mode builds
 * a setup and opens the difference window. What lies outside the dialog is reached through the
 * callbacks and runner in m_environment.
 */
#include "dialogs/differences/show_differences_dialog.h"

#include "dialogs/differences/project_difference_window.h"
#include "foundation/global_functions.h"
#include "foundation/message_service.h"
#include "foundation/name_checks.h"
#include "operations/external_tools.h"
#include "resources/icon_resources.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A bare "$" without the slash counts as local, so it gets no type, version or server check.
bool IsServerPath(const QString& path)
{
    return path.startsWith(QLatin1String("$/"), Qt::CaseInsensitive);
}

void ShowError(QWidget* owner, const QString& text)
{
    CGlobalFunctions::ShowMessageBox(owner, text, MessageBoxStyle::IconError, 0);
}

} // namespace

// Offers a filter for the current file's extension ahead of the catch-all: "$/src/main.cpp" gives
// "CPP Files(*.cpp)" and then "All Files(*.*)". A name with no dot, or one ending in a dot, leaves
// only the catch-all.
CLocalFileBox LocalFileBoxFor(const QString& currentPath)
{
    const QString allFiles = QStringLiteral("All Files(*.*)");
    CLocalFileBox box;
    box.defaultSuffix = QStringLiteral("exe");
    // With no slash lastIndexOf returns -1, so mid(0) keeps the whole text.
    const QString name = currentPath.mid(currentPath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (!extension.isEmpty())
        box.filters << QStringLiteral("%1 Files(*.%2)").arg(extension.toUpper(), extension);
    box.filters << allFiles;
    return box;
}

// Reads the leading digits and ignores what follows: " +12 beta" gives 12. Text without leading
// digits, such as "-5" or an empty string, and a number too large for 64 bits all give 0, the
// value ResolveVersion also uses for the latest version.
uint64_t ParseVersionText(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype start = trimmed.startsWith(u'+') ? 1 : 0;
    qsizetype end = start;
    // isDigit accepts digits of other scripts too, so the range test limits the scan to ASCII 0 to
    // 9.
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 128)
        ++end;
    bool ok = false;
    const uint64_t value = trimmed.mid(start, end - start).toULongLong(&ok);
    return ok ? value : 0;
}

CShowDifferencesDialog::CShowDifferencesDialog(
    const CShowDifferencesRequest& request, CShowDifferencesEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , m_fileMode(request.fileMode)
    , m_environment(std::move(environment))
{
    setWindowTitle(QStringLiteral("Show Differences"));
    setWindowIcon(QIcon(IconResourcePath(447)));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // Each side fills two grid rows, its start row and the one below, so starting at 0 and 3
    // leaves row 2 empty between them.
    BuildSide(0, request, grid, 0);
    BuildSide(1, request, grid, 3);

    auto* options = new QGroupBox(QStringLiteral("View Options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    m_recursive = new QCheckBox(QStringLiteral("&Recursive"), options);
    optionsLayout->addWidget(m_recursive);
    const char* showTexts[] = {"Show files that are only in the co&mpare location",
        "Show files that are only in the to locat&ion", "Show files that are &different in both places",
        "Show files that are the s&ame in both places"};
    // The index is the link between texts, settings and results: the same order is used when the
    // options are loaded below and when CompareProjects reads the boxes back.
    for (int i = 0; i < 4; ++i) {
        m_show[i] = new QCheckBox(QString::fromUtf8(showTexts[i]), options);
        optionsLayout->addWidget(m_show[i]);
        // clicked comes from the user and not from setChecked, so loading the stored options below
        // does not run this handler while m_ok is still unassigned.
        connect(m_show[i], &QCheckBox::clicked, this, [this] {
            bool any = false;
            for (QCheckBox* box : m_show)
                any = any || box->isChecked();
            m_ok->setEnabled(any);
        });
    }
    layout->addWidget(options);
    // In file mode the group is only hidden; the boxes still exist, so the loading code below
    // needs no special case.
    options->setVisible(!m_fileMode);

    // The settings only seed the boxes. Changes made here go into the comparison setup and are not
    // written back by this class.
    const CClientOptions values = m_environment.loadOptions();
    m_recursive->setChecked(values.GetRecursive() != 0);
    m_show[0]->setChecked(values.GetShowFilesOnlyInCompareLocation() != 0);
    m_show[1]->setChecked(values.GetShowFilesOnlyInToLocation() != 0);
    m_show[2]->setChecked(values.GetShowFilesDiffInBothPlaces() != 0);
    m_show[3]->setChecked(values.GetShowFilesSameInBothPlaces() != 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CShowDifferencesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    // Push buttons in a dialog are auto-default, so without this Enter could trigger Help while it
    // has the focus.
    m_help->setAutoDefault(false);
    connect(m_help, &QPushButton::clicked, this, &CShowDifferencesDialog::ShowHelp);
    layout->addWidget(buttons);
    // Must follow both BuildSide calls and the assignment of m_ok, since it touches the controls
    // of both sides and the OK button.
    UpdateControls();
    OpenWideEnoughForThePaths();
}

// Widens each path field to fit its initial text plus two average characters, capped at three
// fifths of the usable screen width: 1152 on a screen 1920 wide. The width is a minimum, so the
// layout may still make the field wider. Without a screen the cap is 800.
void CShowDifferencesDialog::OpenWideEnoughForThePaths()
{
    const QScreen* shown = screen();
    const int most = shown != nullptr ? shown->availableGeometry().width() * 3 / 5 : 800;
    for (QLineEdit* path : m_path) {
        const QFontMetrics metrics = path->fontMetrics();
        const int textWidth = metrics.horizontalAdvance(path->text()) + 2 * metrics.averageCharWidth();
        path->setMinimumWidth(std::min(textWidth, most));
    }
}

// Builds the controls of one side, 0 for source and 1 for target, and stores them under that
// index. The lambdas capture the index by value, so one set of handlers serves both sides.
void CShowDifferencesDialog::BuildSide(
    int side, const CShowDifferencesRequest& request, QGridLayout* grid, int row)
{
    const bool source = side == 0;
    auto* pathLabel
        = new QLabel(source ? QStringLiteral("&Source Path:") : QStringLiteral("&Target Path:"), this);
    grid->addWidget(pathLabel, row, 0);
    m_path[side] = new QLineEdit(source ? request.sourcePath : request.targetPath, this);
    pathLabel->setBuddy(m_path[side]);
    grid->addWidget(m_path[side], row, 1, 1, 3);
    auto* browse
        = new QPushButton(source ? QStringLiteral("&Browse...") : QStringLiteral("Bro&wse..."), this);
    grid->addWidget(browse, row, 4);
    // The button pops its menu up below itself: a local path from the disk or a server path.
    auto* menu = new QMenu(browse);
    QAction* local = menu->addAction(QStringLiteral("&Local Path..."));
    // Tests whether the callback for this mode is set. The disabled action is what keeps
    // ChooseLocalPath from calling an empty function, which would throw.
    local->setEnabled(
        m_fileMode ? bool(m_environment.chooseLocalFile) : bool(m_environment.chooseLocalFolder));
    connect(local, &QAction::triggered, this, [this, side] { ChooseLocalPath(side); });
    QAction* server = menu->addAction(QStringLiteral("&Server Path..."));
    server->setEnabled(bool(m_environment.chooseServerPath));
    connect(server, &QAction::triggered, this, [this, side] {
        const QString chosen = m_environment.chooseServerPath(m_fileMode, this);
        if (!chosen.isEmpty())
            m_path[side]->setText(chosen);
    });
    browse->setMenu(menu);
    auto* typeLabel = new QLabel(source ? QStringLiteral("Ty&pe:") : QStringLiteral("T&ype:"), this);
    grid->addWidget(typeLabel, row + 1, 0);
    m_type[side] = new QComboBox(this);
    typeLabel->setBuddy(m_type[side]);
    m_type[side]->addItems({DiffSideText::Latest, DiffSideText::Version, DiffSideText::Label});
    // An unknown or empty requested type gives -1 and falls back to the first entry, Latest.
    const int selected = m_type[side]->findText(source ? request.sourceType : request.targetType);
    m_type[side]->setCurrentIndex(selected < 0 ? 0 : selected);
    grid->addWidget(m_type[side], row + 1, 1);
    m_versionCaption[side] = new QLabel(QStringLiteral("Version: "), this);
    grid->addWidget(m_versionCaption[side], row + 1, 2);
    m_version[side] = new QLineEdit(source ? request.sourceVersion : request.targetVersion, this);
    grid->addWidget(m_version[side], row + 1, 3);
    m_pick[side] = new QPushButton(QStringLiteral("..."), this);
    grid->addWidget(m_pick[side], row + 1, 4);
    connect(m_pick[side], &QPushButton::clicked, this, [this, side] { Pick(side); });
    // Connected only after the initial values are in place. Filling the fields of the first side
    // would otherwise run UpdateControls before the second side and m_ok exist.
    connect(m_path[side], &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(m_version[side], &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(m_type[side], &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
}

// Brings both sides in line with their path and type, and enables OK when each has a path and, if
// it is a server path set to Version or Label, a non-blank version text as well. Text left in a
// hidden version field does not count.
void CShowDifferencesDialog::UpdateControls()
{
    bool okEnabled = true;
    for (int side = 0; side < 2; ++side) {
        const QString path = m_path[side]->text().trimmed();
        const bool server = IsServerPath(path);
        // Types apply to server paths only. If this changes the index, the signal runs
        // UpdateControls again from inside; that nested call finds index 0 already set, so the
        // recursion ends there.
        if (!server)
            m_type[side]->setCurrentIndex(0);
        m_type[side]->setEnabled(server);
        const QString type = m_type[side]->currentText();
        // Must be read after the reset above, so that a path just changed from server to local
        // hides its version controls at once.
        const bool versioned = server && type != DiffSideText::Latest;
        m_versionCaption[side]->setText(
            type == DiffSideText::Label ? QStringLiteral("Label: ") : QStringLiteral("Version: "));
        m_versionCaption[side]->setVisible(versioned);
        m_version[side]->setVisible(versioned);
        m_version[side]->setEnabled(server);
        m_pick[side]->setVisible(versioned);
        m_pick[side]->setEnabled(server
            && (type == DiffSideText::Label ? bool(m_environment.pickLabel)
                                            : bool(m_environment.pickVersion)));
        okEnabled
            = okEnabled && !path.isEmpty() && (!versioned || !m_version[side]->text().trimmed().isEmpty());
    }
    m_ok->setEnabled(okEnabled);
}

// The chosen path goes in through setText, whose textChanged signal refreshes the other controls.
// An empty result leaves the field as it was.
void CShowDifferencesDialog::ChooseLocalPath(int side)
{
    const QString current = m_path[side]->text().trimmed();
    const QString chosen = m_fileMode ? m_environment.chooseLocalFile(LocalFileBoxFor(current), this)
                                      : m_environment.chooseLocalFolder(current, this);
    if (!chosen.isEmpty())
        m_path[side]->setText(chosen);
}

// The "..." of a side: both paths must pass the check OK makes before the server is asked anything.
void CShowDifferencesDialog::Pick(int side)
{
    Side source = ReadSide(0);
    Side target = ReadSide(1);
    if (!ValidatePaths(source, target))
        return;
    // Taken after validation, so the item id that PickLabel passes on is already filled in.
    const Side& picked = side == 0 ? source : target;
    QString chosen;
    if (picked.type == DiffSideText::Label)
        chosen = PickLabel(picked);
    else if (picked.type == DiffSideText::Version && m_environment.pickVersion)
        chosen = m_environment.pickVersion(picked.path, m_fileMode, this);
    if (!chosen.isEmpty())
        m_version[side]->setText(chosen);
}

// A failed label query has been reported by the runner; the picker is then not shown.
QString CShowDifferencesDialog::PickLabel(const Side& side)
{
    if (!m_environment.pickLabel)
        return {};
    CLabelRecordArray labels;
    int cancelled = 0;
    QString message;
    // The flag after the id tells the runner whether the id is known; 0 stands for an item the
    // cache could not supply.
    const int result = m_environment.runner->GetItemLabels(
        side.path, side.itemId, side.itemId != 0 ? 1 : 0, labels, cancelled, message);
    if (result != 0 || cancelled != 0)
        return {};
    return m_environment.pickLabel(side.path, labels, this);
}

// Takes a trimmed snapshot of one side. The item id is not read here; ValidatePaths sets it.
CShowDifferencesDialog::Side CShowDifferencesDialog::ReadSide(int side) const
{
    Side out;
    out.path = m_path[side]->text().trimmed();
    out.type = m_type[side]->currentText();
    out.version = m_version[side]->text().trimmed();
    out.server = IsServerPath(out.path);
    return out;
}

// Checks the server sides and looks up their ids in the cache, stopping with a message at the
// first invalid one. Local sides pass unchecked with id 0. A missing cache is no error: the ids
// stay 0 and the runner is later told they are unknown.
bool CShowDifferencesDialog::ValidatePaths(Side& source, Side& target)
{
    CDirectoryCache* cache = m_environment.cache ? m_environment.cache() : nullptr;
    const QString formats[] = {QStringLiteral("The source path is invalid: %1"),
        m_fileMode ? QStringLiteral("The target path is invalid: %1")
                   : QStringLiteral("The Target path is invalid: %1")};
    Side* sides[] = {&source, &target};
    for (int i = 0; i < 2; ++i) {
        Side& side = *sides[i];
        side.itemId = 0;
        if (!side.server)
            continue;
        QString message;
        bool valid = true;
        if (m_fileMode) {
            // Splits the path at its last slash: "$/src/a.txt" becomes project "$/src" and name
            // "a.txt". For "$/a.txt" the left part is just "$", so the root's slash is put back
            // before the project check.
            const qsizetype slash = side.path.lastIndexOf(u'/');
            QString project = side.path.left(slash);
            if (project == QLatin1String("$"))
                project = QStringLiteral("$/");
            valid = ValidateFileName(side.path.mid(slash + 1), message)
                && ValidateProjectPath(project, message);
            if (valid && cache != nullptr)
                side.itemId = cache->GetFileId(side.path);
        } else {
            valid = ValidateProjectPath(side.path, message);
            if (valid && cache != nullptr)
                side.itemId = cache->GetProjectId(side.path);
        }
        if (!valid) {
            ShowError(this, formats[i].arg(message));
            return false;
        }
    }
    return true;
}

// Finds the typed label among those on the item, ignoring case; the first match wins. Every
// failure is reported here, so callers just return false.
bool CShowDifferencesDialog::FindLabel(const Side& side, CLabelRecord& label)
{
    CLabelRecordArray labels;
    int cancelled = 0;
    QString message;
    const int result = m_environment.runner->GetItemLabels(
        side.path, side.itemId, side.itemId != 0 ? 1 : 0, labels, cancelled, message);
    if (result != 0 || cancelled != 0) {
        ShowError(this, message);
        return false;
    }
    for (const CLabelRecord& record : labels) {
        if (record.labelName.compare(side.version, Qt::CaseInsensitive) == 0) {
            label = record;
            return true;
        }
    }
    ShowError(this, QStringLiteral("Cannot find label \"%1\" on item \"%2\".").arg(side.version, side.path));
    return false;
}

// Turns a side's type into the version number for the runner: 0 for Latest, the parsed text for
// Version, and value1 of the matching record for Label. Only the label case can fail, as it has to
// query the server.
bool CShowDifferencesDialog::ResolveVersion(const Side& side, uint64_t& version)
{
    version = 0;
    if (side.type == DiffSideText::Version)
        version = ParseVersionText(side.version);
    else if (side.type == DiffSideText::Label) {
        CLabelRecord label;
        if (!FindLabel(side, label))
            return false;
        version = label.value1;
    }
    return true;
}

void CShowDifferencesDialog::ShowHelp()
{
    if (m_environment.showHelp)
        m_environment.showHelp();
}

void CShowDifferencesDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Runs the comparison before closing. When a check or label lookup fails the dialog stays open
// with its entries intact, so the user can correct them.
void CShowDifferencesDialog::accept()
{
    Side source = ReadSide(0);
    Side target = ReadSide(1);
    if (!ValidatePaths(source, target))
        return;
    if (m_fileMode ? CompareFiles(source, target) : CompareProjects(source, target))
        QDialog::accept();
}

// Returns false only when the compare tool is missing or a label cannot be resolved, both before
// any comparison starts. After that it returns true and accept closes the dialog.
bool CShowDifferencesDialog::CompareFiles(const Side& source, const Side& target)
{
    const CClientOptions options = m_environment.loadOptions();
    const QString tool = GetCompareToolPath(options);
    // Tested first, so that no label query goes to the server when there is no tool to show the
    // result.
    if (!m_environment.fileExists(tool)) {
        m_environment.writeOutput(QStringLiteral("Diff tool does not exist."), 0);
        CGlobalFunctions::ShowMessageBox(this,
            ExternalTool::UnusableToolText(options.GetCompareTool(), tool, false),
            MessageBoxStyle::IconWarning, 0);
        return false;
    }
    uint64_t sourceVersion = 0;
    uint64_t targetVersion = 0;
    if ((source.server && !ResolveVersion(source, sourceVersion))
        || (target.server && !ResolveVersion(target, targetVersion)))
        return false;
    IShowDifferencesRunner& runner = *m_environment.runner;
    int settled = 0;
    int identical = 0;
    int cancelled = 0;
    QString message;
    if (!source.server && !target.server) {
        runner.CompareLocalItems(source.path, target.path, tool, 1, message);
    } else if (source.server != target.server) {
        // The runner takes the local file first whichever field it was typed in, so the server
        // side's path, id and version are picked out together.
        const Side& local = source.server ? target : source;
        const Side& server = source.server ? source : target;
        runner.CompareWithServerVersion(local.path, server.path, server.itemId,
            source.server ? sourceVersion : targetVersion, server.itemId != 0 ? 1 : 0, tool, 1, 0,
            options.GetEolStyle(), options.GetCompareFilesBy(), options.GetSetFileTime(), settled, identical,
            cancelled, message);
    } else {
        // One flag covers both ids, so it is 1 only when both are nonzero; ids 5 and 0 are passed
        // as not known.
        runner.CompareServerVersions(source.path, source.itemId, sourceVersion, target.path, target.itemId,
            targetVersion, source.itemId != 0 && target.itemId != 0 ? 1 : 0, tool, 1, 0,
            options.GetEolStyle(), options.GetSetFileTime(), settled, identical, cancelled, message);
    }
    // settled stays 0 for two local files, as that call does not receive it, so this message can
    // follow only a comparison with a server side.
    if (settled != 0)
        CGlobalFunctions::ShowMessageBox(this,
            identical != 0 ? QStringLiteral("The files are identical.")
                           : QStringLiteral("Binary files differ."),
            MessageBoxStyle::IconInformation, 0);
    return true;
}

// Describes one side for the difference window. A local side gets just its path and keeps the
// default kind. A label side is identified by its label id and value2 rather than by a version,
// unlike in file mode, where ResolveVersion uses value1.
bool CShowDifferencesDialog::FillCompareSide(const Side& side, CCompareSide& out)
{
    out = {};
    out.path = side.path;
    if (!side.server)
        return true;
    out.itemId = side.itemId;
    if (side.type == DiffSideText::Label) {
        CLabelRecord label;
        if (!FindLabel(side, label))
            return false;
        out.kind = CompareSideServerLabel;
        out.labelId = label.labelId;
        out.labelProjectId = label.value2;
        return true;
    }
    out.kind = CompareSideServerProject;
    out.version
        = side.type == DiffSideText::Version ? ParseVersionText(side.version) : CompareSideLatestVersion;
    return true;
}

bool CShowDifferencesDialog::CompareProjects(const Side& source, const Side& target)
{
    CProjectDifferenceSetup setup;
    if (!FillCompareSide(source, setup.compareSide) || !FillCompareSide(target, setup.toSide))
        return false;
    // The server project is the compare side, the local folder the to side.
    if (setup.compareSide.kind == CompareSideLocalFolder && setup.toSide.kind == CompareSideServerProject)
        std::swap(setup.compareSide, setup.toSide);
    setup.recursive = m_recursive->isChecked();
    setup.onlyInCompare = m_show[0]->isChecked();
    setup.onlyInTo = m_show[1]->isChecked();
    setup.differentInBoth = m_show[2]->isChecked();
    setup.sameInBoth = m_show[3]->isChecked();
    // Reading source and target after the swap is correct because a swap implies that neither side
    // is a label: the source is local, which forces its type to Latest, and the target is a plain
    // project. Both captions are then empty.
    setup.compareLabel = source.type == DiffSideText::Label ? source.version : QString();
    setup.toLabel = target.type == DiffSideText::Label ? target.version : QString();
    m_environment.openProjectDifference(setup, this);
    return true;
}
