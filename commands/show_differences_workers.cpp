/*
 * Starts comparisons for the main window and other callers by two routes. One fills a request and
 * opens the Show Differences dialog; the other hands two server items straight to the compare
 * runner and shows a box when the runner settled the result itself. The directory cache supplies
 * ids, working folders and current paths; it is asked for on each use and may be null, in which
 * case the dialog still opens with what the caller gave.
 */
#include "commands/show_differences_workers.h"

#include "foundation/global_functions.h"
#include "operations/external_tools.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"
#include "workspace/directory_cache_functions.h"

namespace {

const QString kRoot = QStringLiteral("$/");

// Splits a server path and sets name as a side result. "$/a/b.txt" gives "$/a"; "$/b.txt" leaves
// "$", which is turned into the root "$/".
QString ParentOf(const QString& serverPath, QString& name)
{
    const qsizetype slash = serverPath.lastIndexOf(u'/');
    name = serverPath.mid(slash + 1);
    const QString parent = serverPath.left(slash);
    return parent == QLatin1String("$") ? kRoot : parent;
}

} // namespace

CShowDifferencesWorkers::CShowDifferencesWorkers(CShowDifferencesContext context)
    : m_context(std::move(context))
{ }

void CShowDifferencesWorkers::OnShowDifferences(const CItemSelection& selection)
{
    if (selection.commandTarget == 0) {
        CompareVersionWithLatest(false, selection.project, m_context.mainWindow);
        return;
    }
    // No names, or more than two, do nothing.
    if (selection.names.size() == 1)
        CompareVersionWithLatest(true,
            CGlobalFunctions::JoinServerPath(selection.project, selection.names.front()),
            m_context.mainWindow);
    else if (selection.names.size() == 2)
        CompareTwoSelectedFiles(selection.project, selection.names);
}

void CShowDifferencesWorkers::CompareTwoSelectedFiles(const QString& project, const QStringList& names)
{
    QString stem = project;
    // The root ends in a slash already: "$/" is cut to "$", so the joined path is "$/a.txt" and
    // not "$//a.txt".
    while (stem.endsWith(u'/'))
        stem.chop(1);
    const QString first = stem + u'/' + names[0];
    const QString second = stem + u'/' + names[1];
    CDirectoryCache* cache = m_context.cache();
    // Without a cache both ids are 0, which RunServerComparison reports to the runner as not
    // known.
    const uint64_t firstId = cache != nullptr ? cache->GetFileId(first) : 0;
    const uint64_t secondId = cache != nullptr ? cache->GetFileId(second) : 0;
    if (!CheckCompareToolExists())
        return;
    RunServerComparison(first, firstId, 0, second, secondId, 0, 1, 0, m_context.loadOptions(), nullptr);
}

void CShowDifferencesWorkers::CompareVersionWithLatest(
    bool isFile, const QString& serverPath, QWidget* parent)
{
    CShowDifferencesRequest request;
    request.fileMode = isFile;
    request.sourcePath = serverPath;
    request.sourceType = DiffSideText::Latest;
    request.targetType = DiffSideText::Version;
    if (CDirectoryCache* cache = m_context.cache()) {
        if (isFile) {
            QString name;
            // ParentOf fills name while the argument is built, so it is ready for the join below.
            // With no working folder the join is skipped and targetPath stays empty.
            const QString folder = cache->GetWorkingFolder(ParentOf(serverPath, name));
            if (!folder.isEmpty())
                request.targetPath = CGlobalFunctions::JoinLocalPath(folder, name);
        } else {
            request.targetPath = cache->GetWorkingFolder(serverPath);
        }
    }
    m_context.dialog->OpenShowDifferences(request, parent);
}

void CShowDifferencesWorkers::CompareVersions(
    bool isFile, const QString& path, uint64_t itemId, uint64_t version, QWidget* parent)
{
    // The id decides: if the cache finds the item under another path, that path is used for both
    // sides. A lookup result of 0 keeps the caller's path.
    QString current = path;
    if (CDirectoryCache* cache = m_context.cache()) {
        QString found;
        const int hit = isFile ? CDirectoryCacheFunctions::FindFilePathById(kRoot, itemId, *cache, found)
                               : CDirectoryCacheFunctions::FindProjectPathById(kRoot, itemId, *cache, found);
        if (hit != 0)
            current = found;
    }
    // The values follow the order of the struct's fields, so reordering those would mix up the
    // texts. The given version is the source; the target is the latest and has no version text.
    CShowDifferencesRequest request {isFile, current, DiffSideText::Version, QString::number(version),
        current, DiffSideText::Latest, QString()};
    m_context.dialog->OpenShowDifferences(request, parent);
}

void CShowDifferencesWorkers::CompareWithLabel(
    const QString& projectPath, uint64_t projectId, const QString& label, QWidget* parent)
{
    QString current = projectPath;
    if (CDirectoryCache* cache = m_context.cache()) {
        QString found;
        if (CDirectoryCacheFunctions::FindProjectPathById(kRoot, projectId, *cache, found) != 0)
            current = found;
    }
    CShowDifferencesRequest request {
        false, current, DiffSideText::Label, label, current, DiffSideText::Latest, QString()};
    m_context.dialog->OpenShowDifferences(request, parent);
}

void CShowDifferencesWorkers::CompareServerFiles(const QString& firstPath, uint64_t firstId,
    uint64_t firstVersion, const QString& secondPath, uint64_t secondId, uint64_t secondVersion, bool isFile,
    QWidget* parent)
{
    // Loaded once, so the recursion setting and the options read in RunServerComparison come from
    // the same state.
    const CClientOptions options = m_context.loadOptions();
    RunServerComparison(firstPath, firstId, firstVersion, secondPath, secondId, secondVersion, isFile ? 1 : 0,
        options.GetRecursive(), options, parent);
}

bool CShowDifferencesWorkers::CheckCompareToolExists()
{
    const CClientOptions options = m_context.loadOptions();
    const QString tool = GetCompareToolPath(options);
    if (m_context.fileExists(tool))
        return true;
    // The output line is written in either case; the box appears only if the inform callback is
    // set.
    m_context.writeOutput(QStringLiteral("Diff tool does not exist."), 0);
    if (m_context.inform)
        m_context.inform(ExternalTool::UnusableToolText(options.GetCompareTool(), tool, false), nullptr);
    return false;
}

void CShowDifferencesWorkers::RunServerComparison(const QString& firstPath, uint64_t firstId,
    uint64_t firstVersion, const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int files,
    int recursive, const CClientOptions& options, QWidget* messageParent)
{
    int settled = 0;
    int identical = 0;
    int cancelled = 0;
    QString message;
    // Both ids must be known: 17 and 0 give idsKnown 0, though both values are still passed on.
    const int idsKnown = firstId != 0 && secondId != 0 ? 1 : 0;
    m_context.runner->CompareServerVersions(firstPath, firstId, firstVersion, secondPath, secondId,
        secondVersion, idsKnown, GetCompareToolPath(options), files, recursive, options.GetEolStyle(),
        options.GetSetFileTime(), settled, identical, cancelled, message);
    // identical has a meaning only when settled is set, so it is read inside this test.
    if (settled != 0)
        m_context.inform(identical != 0 ? QStringLiteral("The files are identical.")
                                        : QStringLiteral("Binary files differ."),
            messageParent);
}
