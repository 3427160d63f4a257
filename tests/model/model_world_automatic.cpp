// Users whose merge program the client starts in its automatic mode: where the base is known the
// program merges by itself, and where nothing conflicts writes its result and exits without a window.
// Its result is judged as any other (the question where one is due, no line lost). Where the client
// does not know the copy's base no program merges by itself: one started in automatic mode from
// nothing, from the server's version itself or from bytes no version of the file has merged from a
// base the client could not prove.
#include "tests/model/model_world.h"

namespace model {

void World::CheckAutomaticRuns(const Step& step, const std::vector<ProgramRun>& runs)
{
    for (const ProgramRun& run : runs) {
        if (!run.automatic)
            continue;
        m_report += QStringLiteral("\n      run %1 in automatic mode%2")
                        .arg(run.number)
                        .arg(run.result ? QString() : QStringLiteral(", no result"));
        const int file = FileOfRun(step.client, run, step.file);
        if (const QString unknown = UnknownBaseOf(step.client, run, step.file); !unknown.isEmpty())
            Fail(QStringLiteral("%1 of %2 by %3: the merge program was started in automatic mode from %4, "
                                "a base the client does not know")
                     .arg(KindName(step.kind), file >= 0 ? FileName(file) : run.copy,
                         m_clients[static_cast<size_t>(step.client)].client->Spec().label, unknown));
    }
}

QString World::UnknownBaseOf(int client, const ProgramRun& run, int otherwise)
{
    if (Lines(run.base) == Lines(run.theirs))
        return QStringLiteral("the server's version");
    // A version may have been checked in empty: a merge from it starts from a known base.
    for (const auto& [number, body] : VersionsOfRun(client, run, otherwise))
        if (body == run.base)
            return {};
    return Lines(run.base).isEmpty() ? QStringLiteral("nothing") : QStringLiteral("bytes no version has");
}

} // namespace model
