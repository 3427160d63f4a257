/*
 * Gathers what the Annotate window needs for one file and opens it. Run calls Prepare, which goes
 * step by step through file information, history, the fetch of all versions and the engine, and
 * stops at the first step that fails. Only a complete result reaches the window. Write and Fail
 * carry the messages to the output, if there is one.
 */
#include "dialogs/annotate/annotate_file.h"

#include "compare/annotate_engine.h"
#include "dialogs/annotate/annotate_window.h"
#include "foundation/global_functions.h"
#include "operations/command_status_view.h"
#include "operations/get_options.h"
#include "operations/operation_records.h"
#include "operations/operation_result_codes.h"
#include "operations/progress_runner.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kErrorLine = 0;
constexpr int kNormalLine = 1;

// 1602-01-01 and 2099-01-01 as file times: the whole history.
constexpr uint64_t kFileTimeTicksPerDay = 864000000000ULL;
constexpr uint64_t kHistoryFrom = 365 * kFileTimeTicksPerDay;
constexpr uint64_t kHistoryTo = 181891 * kFileTimeTicksPerDay;

// A folder of the session's temporary folder that only this user can read, with a name nobody can
// guess; it goes with everything in it.
std::unique_ptr<QTemporaryDir> MakeVersionFolder(const QString& sessionTemp)
{
    // The session's own folder comes first; the general temporary folder is asked for only when
    // the session names none.
    QString base = sessionTemp;
    int configured = 0;
    if (base.isEmpty())
        CGlobalFunctions::GetTempFolder(QString(), base, configured);
    // QTemporaryDir replaces the six X with random characters and deletes the folder in its
    // destructor, so the returned pointer decides how long the fetched files live.
    auto folder = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("annotate-XXXXXX")));
    if (!folder->isValid())
        return nullptr;
    return folder;
}

} // namespace

void CAnnotateFile::Write(const QString& text, int kind)
{
    if (m_output != nullptr)
        m_output->WriteOutput(text, kind);
}

// The result is false in every case, so that a caller can report and leave with one return
// statement.
bool CAnnotateFile::Fail(const QString& reason)
{
    Write(QStringLiteral("Annotate file failed: ") + reason, kErrorLine);
    return false;
}

bool CAnnotateFile::Prepare(const QString& path, uint64_t itemId, uint64_t version, CAnnotateData& data)
{
    Write(QStringLiteral("Annotating file..."), kNormalLine);
    // Item id 0 means that the id is not known; all three server calls below get this flag beside
    // the id.
    const int idKnown = itemId != 0 ? 1 : 0;
    int status = 0;
    QString message;
    int mergeable = 0;
    uint64_t latest = 0, date = 0, size = 0;
    QString comment;
    if (!OperationSucceeded(m_runner.GetFileGeneralInfo(path, itemId, idKnown, mergeable, latest, date, size,
                                comment, status, message),
            status))
        return false;
    if (mergeable == 0)
        return Fail(QStringLiteral("Binary file cannot be annotated"));
    // This has to come before the fetch loop, which would ask for no version at all with 0 as its
    // upper end.
    if (version == 0)
        version = latest;

    CHistoryEntryArray history;
    const CHistorySortKeyArray byVersion {{CHistorySortKey::Version, 0}};
    if (!OperationSucceeded(m_runner.GetFileHistory(path, itemId, idKnown, {}, 0xE49FF, 0, QString(),
                                byVersion, kHistoryFrom, kHistoryTo, history, status, message),
            status))
        return false;

    // The engine reads the files from this folder, so it must stay alive until Annotate has
    // returned. It goes when Prepare returns, and the data built from the lines does not need it.
    const std::unique_ptr<QTemporaryDir> folder = MakeVersionFolder(m_runner.GetSession().GetTempFolder());
    if (folder == nullptr)
        return Fail(QStringLiteral("Cannot create a temporary folder"));
    QStringList paths, localPaths;
    std::vector<uint64_t> ids, versions;
    // The four lists run in parallel: entry i of each describes the same fetch. Version 3 gives
    // the files v1, v2 and v3, oldest first.
    for (uint64_t v = 1; v <= version; ++v) {
        paths << path;
        ids.push_back(itemId);
        versions.push_back(v);
        localPaths << folder->filePath(QStringLiteral("v%1").arg(v));
    }
    CGetOptions options;
    options.eolStyle = 1;
    options.modifiedFileAction = ModifiedFileAction::Cancel;
    COperationResultArray results;
    if (!OperationSucceeded(m_runner.GetFilesAtVersions(
                                paths, ids, versions, idKnown, localPaths, options, status, message, results),
            status))
        return false;
    // The get can succeed as a whole while a single file failed, and the engine needs every
    // version, so the first bad row ends the work.
    for (const COperationResult& row : results)
        if (row.result != 0)
            return Fail(row.message);

    std::vector<CAnnotateVersion> annotated;
    for (size_t i = 0; i < versions.size(); ++i)
        annotated.push_back({localPaths[static_cast<int>(i)], static_cast<int64_t>(versions[i])});
    CAnnotateEngine engine;
    CAnnotateRangeList ranges;
    QStringList lines;
    QString error;
    if (engine.Annotate(annotated, ranges, lines, error) == 0)
        return Fail(error);
    data = Annotate::BuildAnnotateData(path, ranges, lines, history);
    return true;
}

bool CAnnotateFile::Run(const QString& path, uint64_t itemId, uint64_t version, QWidget* parent)
{
    CAnnotateData data;
    if (!Prepare(path, itemId, version, data))
        return false;
    // Written before exec, which returns only when the user closes the window.
    Write(QStringLiteral("Annotate file completed"), kNormalLine);
    CDialogBlame window(parent);
    window.SetAnnotateData(std::move(data));
    window.exec();
    return true;
}
