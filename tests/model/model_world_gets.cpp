// A get that completed did what it named, judged by the copies and the server's versions: a copy
// nobody could edit (read-only before the step) is replaced without a question, so once the get
// reads "Completed" it holds, byte for byte, the version asked for: the one a History > Get names,
// or for a get of the newest any version that was the server's newest while the step ran (a
// colleague's check in at the same moment may come after it). Whatever the copies are compared by:
// a copy's date proves nothing of its bytes where it holds another version than the one got (a
// rolled-back version, an older one a History > Get wrote after the newest's check in).
//
// And the control file of the working folder names, for each copy the get left read-only, the version
// whose bytes it holds (read with the model's own reader): a later get by time trusts that entry. Where
// the step failed every write in the working folder, the control file may keep the entry it had; then
// the entry's file time must not be the copy's, so that no date rule takes it for the copy's.
#include "tests/model/model_world.h"

#include <QFile>

#include <sys/stat.h>

namespace model {

namespace {

bool ReadOnlyFile(const QString& path)
{
    struct stat st
    { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && (st.st_mode & 0200) == 0;
}

// The file's modification time in 100 ns since 1601-01-01 UTC; 0 when it cannot be read.
uint64_t FileTimeOf(const QString& path)
{
    struct stat st
    { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_mtim.tv_sec < 0)
        return 0;
    constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
    return (static_cast<uint64_t>(st.st_mtim.tv_sec) + kSecondsFrom1601To1970) * 10000000ULL
        + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

} // namespace

void World::CheckGotVersions(
    const Step& step, const Action& action, const Outcome& outcome, const Before& before, bool killed)
{
    if ((step.kind != StepKind::Get && step.kind != StepKind::HistoryGet) || action.otherProject || killed
        || !outcome.Completed())
        return;
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const QString label = model.client->Spec().label;
    std::vector<ControlRecord> controls;
    QString why;
    const QString control = model.client->ControlFile();
    const bool controlRead = !model.broken.contains(control) && ReadControlFile(control, why, &controls);
    for (int f : StepFiles(step, action)) {
        const QString path = model.client->WorkPath(FileName(f));
        bool exists = false;
        const QByteArray copy = ReadFile(path, &exists);
        if (before.readOnly[static_cast<size_t>(f)]) {
            bool holdsAsked = false;
            for (const auto& [number, body] : Versions(f)) {
                const bool asked = step.kind == StepKind::HistoryGet
                    ? number == action.version
                    : number >= before.newest[static_cast<size_t>(f)];
                holdsAsked = holdsAsked || (asked && exists && body == copy);
            }
            if (!holdsAsked)
                Fail(QStringLiteral("%1 of %2 by %3 (Completed, compared by %4): the copy, read-only before, "
                                    "is not %5")
                         .arg(KindName(step.kind), FileName(f), label,
                             action.compareMode == 0 ? QStringLiteral("time") : QStringLiteral("checksum"),
                             step.kind == StepKind::HistoryGet
                                 ? QStringLiteral("version %1").arg(action.version)
                                 : QStringLiteral(
                                     "a version that was the newest during the step (%1 or later)")
                                       .arg(before.newest[static_cast<size_t>(f)])));
        }
        // A copy the get left read-only is one it wrote or kept as a version: its entry names that one.
        if (!controlRead || !ReadOnlyFile(path))
            continue;
        const uint64_t id = ItemId(f);
        const bool controlUnwritten = step.fault == FaultKind::FailedSync && step.faultArg == 3;
        for (const ControlRecord& record : controls)
            if (record.itemId == id && !HoldsVersion(copy, f, record.version)
                && !(controlUnwritten && record.fileTime != FileTimeOf(path)))
                Fail(QStringLiteral("%1 of %2 by %3 (Completed): the control file records version %4 for the "
                                    "read-only copy, which holds other bytes")
                         .arg(KindName(step.kind), FileName(f), label)
                         .arg(record.version));
    }
}

} // namespace model
