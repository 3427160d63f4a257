#include "operations/working_copy_merge.h"

#include "compare/three_way_merge.h"
#include "foundation/disk_file_replacement.h"
#include "foundation/global_functions.h"
#include "foundation/kv_exception.h"
#include "foundation/md5_digest.h"
#include "operations/merge_backups.h"
#include "operations/merge_file_scan.h"
#include "operations/merge_result_judgement.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "platform/file_descriptor.h"
#include "transfer/leftover_sweep.h"
#include "workspace/client_options.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

#include <memory>
#include <new>

namespace {

constexpr qint64 kReadSize = 0x10000;

QString ChangedDuringMergeText(const QString& path)
{
    return QStringLiteral("%1 was changed during the merge").arg(path);
}

QString UnknownBaseText(const QString& path)
{
    return QStringLiteral("The version %1 was based on is not known here (it was not checked out by this "
                          "program, or the server's versions were rolled back since), so the newer version "
                          "on the server can only be merged into it by you, in a merge program. ")
        .arg(path);
}

QString WithoutProgramText()
{
    return QStringLiteral(" Or keep a copy of your file, get the latest version, make your changes in it "
                          "again and check it in.");
}

// Over the common version's pane, where the program labels it; version 0 is none.
QString CommonVersionLabel(uint64_t version)
{
    if (version == 0)
        return QStringLiteral("no common version (each side shown whole)");
    return QStringLiteral("version %1 (not known to be your copy's base)").arg(version);
}

QString CommonVersionText(const QString& path, uint64_t version, uint64_t theirsVersion)
{
    if (version == 0)
        return QStringLiteral(
            "The version %1 is based on is not known here, nor any version that both it and version %2 "
            "of the server come from: the merge program shows both sides whole. Take the changes you "
            "want from both sides.")
            .arg(path)
            .arg(theirsVersion);
    return QStringLiteral(
        "The version %1 is based on is no longer on the server as it was (its versions were rolled "
        "back): the merge program starts from version %2 of the server, which your copy and version %3 "
        "both come from. Take the changes you want from both sides.")
        .arg(path)
        .arg(version)
        .arg(theirsVersion);
}

// Why a merge that needs the program cannot run; missing is what the program check said.
QString NoMergeText(
    const QString& path, bool binary, bool baseKnown, bool programConfigured, const QString& missing)
{
    if (binary && !programConfigured)
        return OperationText::BinaryFileNotMerged();
    if (!baseKnown)
        return UnknownBaseText(path) + missing + WithoutProgramText();
    return missing;
}

QString ConflictNeedsProgramText(const QString& missing)
{
    return QStringLiteral("The changes conflict and need a merge program. ") + missing;
}

bool ReadWhole(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// A new private file (no link followed, nothing overwritten) holding bytes, or a copy of the file
// at source read in blocks.
bool WriteNewFile(const QString& path, const QByteArray& bytes)
{
    CFileDescriptor out(CGlobalFunctions::CreateExclusiveFile(path, 0600));
    return out.IsOpen() && WriteAll(out.Get(), bytes) == 0 && out.Close() == 0;
}

bool CopyToNewFile(const QString& source, const QString& path)
{
    const CFileDescriptor in = OpenDescriptor(QFile::encodeName(source).constData(), O_RDONLY);
    if (!in.IsOpen())
        return false;
    CFileDescriptor out(CGlobalFunctions::CreateExclusiveFile(path, 0600));
    return out.IsOpen() && CopyAll(in.Get(), out.Get()) == 0 && out.Close() == 0;
}

// The working copy replaced by the file at source, read in blocks; a crash leaves one or the other.
// A replacement killed before its rename left its temp file beside the copy: each one goes with the
// folder's other leftovers here, on every road that merges.
bool ReplaceWorkingCopy(const QString& path, const QString& source, QString& error)
{
    LeftoverSweep::SweepFolder(QFileInfo(path).path());
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = OperationText::CannotSaveMergedFile(path);
        return false;
    }
    try {
        CDiskFileReplacement replacement(path);
        const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
        for (;;) {
            const qint64 got = in.read(buffer.get(), kReadSize);
            if (got < 0) {
                error = OperationText::CannotSaveMergedFile(path);
                return false;
            }
            if (got == 0)
                break;
            replacement.Write(buffer.get(), got);
        }
        replacement.Commit();
    } catch (const CKVException& e) {
        error = OperationText::CannotSaveMergedFile(path) + QStringLiteral(": ") + e.GetErrorMessage();
        return false;
    }
    return true;
}

DigestBytes DigestOf(const QByteArray& bytes)
{
    CMD5Digest md5;
    md5.Update(bytes.constData(), static_cast<size_t>(bytes.size()));
    DigestBytes digest {};
    md5.Final(digest);
    return digest;
}

bool FitsLineMerge(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() <= CWorkingCopyMerge::kLineMergeLimit;
}

} // namespace

CWorkingCopyMerge::CWorkingCopyMerge(COperationClient& client, const QString& program)
    : m_client(client)
    , m_program(program)
{ }

bool CWorkingCopyMerge::HasConfiguredProgram(const CClientOptions& options)
{
    return !options.GetCompareTool().trimmed().isEmpty();
}

bool CWorkingCopyMerge::MergesWithoutProgram(const CClientOptions& options)
{
    return !HasConfiguredProgram(options)
        && options.GetVisualMergeMode() == ClientOption::VisualMergeOnConflict;
}

bool CWorkingCopyMerge::Ability::CanMerge(bool binary, bool baseKnown) const
{
    if (binary)
        return programConfigured && programUsable;
    return programUsable || (baseKnown && withoutProgram);
}

QString CWorkingCopyMerge::Ability::CannotMergeText(
    const QString& workingCopy, bool binary, bool baseKnown) const
{
    return NoMergeText(workingCopy, binary, baseKnown, programConfigured, missing);
}

CWorkingCopyMerge::Ability CWorkingCopyMerge::AbilityOf(COperationClient& client, const QString& program)
{
    CClientOptions options;
    QString status;
    client.LoadToolOptions(options, status);
    Ability ability;
    ability.programConfigured = HasConfiguredProgram(options);
    ability.programUsable = client.CheckMergeProgram(program, ability.missing, false);
    ability.withoutProgram = MergesWithoutProgram(options);
    return ability;
}

bool CWorkingCopyMerge::Merge(const Files& files, QString& error)
{
    // The latest line is what the status window shows while the merge runs, a program perhaps for
    // long: it says the file is being merged, not the "completed" of the fetch of its versions.
    m_client.OutputStatusLine(
        QStringLiteral("Merging %1 ...").arg(files.itemName.isEmpty() ? files.workingCopy : files.itemName),
        1);
    CMergeFileScan yours;
    if (!yours.Scan(files.workingCopy)) {
        error = OperationText::FailedToMerge();
        return false;
    }
    if (files.beforeMerge && !files.beforeMerge(error)) {
        error += QStringLiteral("; no merge program was started for %1, as its result could not be taken")
                     .arg(files.workingCopy);
        return false;
    }
    CClientOptions options;
    QString status;
    m_client.LoadToolOptions(options, status);
    if (!files.baseKnown && !MakeCommonVersion(files)) {
        error = OperationText::FailedToMerge();
        return false;
    }
    const bool lineMergeFirst = !files.binary && files.baseKnown && MergesWithoutProgram(options);
    if (lineMergeFirst) {
        const EStep step = MergeLineByLine(files, yours, error);
        if (step != EStep::NeedsProgram)
            return step == EStep::Done;
    }
    QString missing;
    // The installed programs read text only: a Binary file goes to the user's own program or fails.
    const bool binaryRefused = files.binary && !HasConfiguredProgram(options);
    if (!binaryRefused && m_client.CheckMergeProgram(m_program, missing, true))
        return MergeWithProgram(files, yours, error);
    error = lineMergeFirst ? ConflictNeedsProgramText(missing)
                           : NoMergeText(files.workingCopy, files.binary, files.baseKnown,
                               HasConfiguredProgram(options), missing);
    return false;
}

CWorkingCopyMerge::EStep CWorkingCopyMerge::MergeLineByLine(
    const Files& files, const CMergeFileScan& yours, QString& error)
{
    if (!FitsLineMerge(files.base) || !FitsLineMerge(files.theirs)
        || yours.size > static_cast<uint64_t>(kLineMergeLimit))
        return EStep::NeedsProgram;
    QByteArray merged;
    EThreeWayMerge outcome = EThreeWayMerge::Failed;
    try {
        QByteArray base;
        QByteArray theirs;
        QByteArray mine;
        if (!ReadWhole(files.base, base) || !ReadWhole(files.theirs, theirs)
            || !ReadWhole(files.workingCopy, mine)) {
            error = OperationText::FailedToMerge();
            return EStep::Failed;
        }
        if (DigestOf(mine) != yours.digest) {
            error = ChangedDuringMergeText(files.workingCopy);
            return EStep::Failed;
        }
        outcome = MergeThreeWayText(base, theirs, mine, merged, &m_client);
        if (outcome == EThreeWayMerge::Clean && merged == mine) {
            // Theirs holds nothing that yours lacks: the copy is the merge already.
            m_client.OutputStatusLine(
                QStringLiteral("%1 merged without conflicts").arg(files.workingCopy), 1);
            return EStep::Done;
        }
    } catch (const std::bad_alloc&) {
        return EStep::NeedsProgram; // the program reads the files itself
    }
    if (outcome == EThreeWayMerge::Failed && m_client.IsCanceled()) {
        error = OperationText::Canceled();
        return EStep::Failed;
    }
    if (outcome != EThreeWayMerge::Clean)
        return EStep::NeedsProgram;
    if (!WriteNewFile(files.resultCopy, merged)) {
        error = OperationText::CannotSaveMergedFile(files.workingCopy);
        return EStep::Failed;
    }
    merged.clear();
    return TakeResult(files, yours, false, error) ? EStep::Done : EStep::Failed;
}

bool CWorkingCopyMerge::MergeWithProgram(const Files& files, const CMergeFileScan& yours, QString& error)
{
    if (!CopyToNewFile(files.workingCopy, files.resultCopy)) {
        error = OperationText::CannotSaveMergedFile(files.workingCopy);
        return false;
    }
    if (!files.baseKnown)
        m_client.OutputStatusLine(
            CommonVersionText(files.workingCopy, files.commonVersion, files.theirsVersion), 1);
    if (m_client.MergeFileWithTool(m_program, files.base, files.theirs, files.workingCopy, files.resultCopy,
            files.theirsLabel, files.yoursLabel.isEmpty() ? files.workingCopy : files.yoursLabel, error, true,
            !files.baseKnown, files.baseKnown ? QString() : CommonVersionLabel(files.commonVersion))
        == 0)
        return false;
    CMergeFileScan result;
    CMergeFileScan base;
    CMergeFileScan theirs;
    if (!result.Scan(files.resultCopy) || !base.Scan(files.base) || !theirs.Scan(files.theirs)) {
        error = OperationText::CannotSaveMergedFile(files.workingCopy);
        return false;
    }
    // Compared by lines, in order: a program may save the same lines with other line ends or a byte
    // order mark, and a result that holds every line of a side in another order is no merge of it.
    const CMergeResultJudgement judgement = CMergeResultJudgement::Judge(
        result, base, theirs, yours, files.baseKnown, &m_client, !files.binary);
    const QString finding = judgement.Finding(files.workingCopy);
    // Where the base is known, a result nothing was found in is taken; every other is the user's.
    const bool completed
        = (files.baseKnown && finding.isEmpty()) || AskMergeCompleted(files, finding, judgement);
    if (!completed) {
        error = OperationText::MergeNotCompleted(files.workingCopy);
        return false;
    }
    if (result.digest == yours.digest)
        return true; // the user says the copy as it is was the merge
    return TakeResult(files, yours, true, error);
}

bool CWorkingCopyMerge::MakeCommonVersion(const Files& files)
{
    if (files.commonVersion == 0)
        return WriteNewFile(files.base, QByteArray());
    if (files.commonVersion == files.theirsVersion)
        return CopyToNewFile(files.theirs, files.base);
    return true;
}

bool CWorkingCopyMerge::AskMergeCompleted(
    const Files& files, const QString& finding, const CMergeResultJudgement& judgement)
{
    QStringList lines;
    if (!finding.isEmpty())
        lines << finding;
    const QString described = judgement.Describe(
        {files.resultCopy, files.theirs, files.workingCopy, files.baseKnown ? files.base : QString()},
        QStringLiteral("the server's version %1").arg(files.theirsVersion));
    if (!described.isEmpty())
        lines << described;
    lines << QStringLiteral("Was the merge completed?");
    // Enter takes the result only where the base is known and nothing lossy was found; a result whose
    // base is not known is the user's to judge, with No the answer Enter gives.
    const bool yesByDefault = finding.isEmpty() && judgement.MayDefaultYes();
    return m_client.AskMergeCompleted(lines.join(u'\n'), yesByDefault) == Answer::Yes;
}

bool CWorkingCopyMerge::TakeResult(
    const Files& files, const CMergeFileScan& yours, bool byProgram, QString& error)
{
    const QString itemName = files.itemName.isEmpty() ? files.workingCopy : files.itemName;
    CMergeFileScan now;
    if (!now.Scan(files.workingCopy) || now.digest != yours.digest) {
        // Both stay: the working copy as it was saved meanwhile, the merge result beside the
        // user's kept copies.
        error = ChangedDuringMergeText(files.workingCopy);
        KeepRefusedResult(files, error);
        return false;
    }
    // From here a result the user made in the program is never thrown away: the copy stays as it was
    // and the result goes beside the user's kept copies.
    const auto refused = [&] {
        if (byProgram)
            KeepRefusedResult(files, error);
        return false;
    };
    QString kept;
    if (!MergeBackups::Keep(
            files.workingCopy, itemName, QString(), m_client.MergeBackupsOfRun(), kept, error))
        return refused();
    if (files.beforeReplace) {
        DigestBytes result {};
        try {
            CMD5Digest::DigestFileOnce(files.resultCopy, result);
        } catch (const CKVException&) {
            error = OperationText::CannotSaveMergedFile(files.workingCopy);
            return refused();
        }
        if (!files.beforeReplace(yours.digest, result, error))
            return refused();
    }
    if (!ReplaceWorkingCopy(files.workingCopy, files.resultCopy, error))
        return refused();
    const QString how = byProgram ? QStringLiteral("%1 was merged").arg(files.workingCopy)
                                  : QStringLiteral("%1 merged without conflicts").arg(files.workingCopy);
    m_client.OutputStatusLine(how + QStringLiteral("; your copy before the merge is kept in ") + kept, 1);
    return true;
}

void CWorkingCopyMerge::KeepRefusedResult(const Files& files, QString& error)
{
    QString kept;
    QString ignored;
    if (MergeBackups::Keep(files.resultCopy, files.itemName.isEmpty() ? files.workingCopy : files.itemName,
            QStringLiteral("merged"), m_client.MergeBackupsOfRun(), kept, ignored))
        error += QStringLiteral("; the merge result is kept in ") + kept;
}
