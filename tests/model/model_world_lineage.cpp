// Where a copy comes from, and the versions its merges start from. A three-way merge takes every
// line its base holds and a side lacks for a line that side took out: a base holding lines the
// copy never had (a version whose number a roll back gave out again, a colleague's newer version)
// makes the merge drop them from the result as the user's own removals. The world follows, for each
// copy, the lines of everything it comes from, and checks every merge of a copy with the server's
// version against it.
#include "tests/model/model_world.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace model {

namespace {

bool MergesWithTheServersVersion(StepKind kind)
{
    return kind == StepKind::Get || kind == StepKind::CheckOut || kind == StepKind::CheckIn;
}

} // namespace

// A version's ancestry is fixed when it is made: the one before it in the list then is its parent.
void World::NoteAncestry()
{
    for (int f = 0; f < m_shape.files; ++f) {
        auto& known = m_ancestry[f];
        const LineSet* parent = nullptr;
        for (const auto& [number, body] : Versions(f)) {
            const auto [it, made] = known.try_emplace({number, body});
            if (made) {
                if (parent)
                    it->second = *parent;
                Add(it->second, TaggedLines(body));
            }
            parent = &it->second;
        }
    }
}

// Of a version NoteAncestry has seen.
const LineSet& World::AncestryOf(int file, uint64_t version, const QByteArray& body)
{
    static const LineSet none;
    const auto& known = m_ancestry[file];
    const auto found = known.find({version, body});
    return found != known.end() ? found->second : none;
}

// After every step: each copy holds its lines and comes from every version it holds the bytes of;
// a copy the step checked out comes from the version checked out (a merge whose base is not known
// starts from it), a copy the step merged from the newest version, and an unshelved copy from
// whatever the shelving copy came from.
void World::NoteLineage(const Step& step, const Before& before, const std::set<int>& merged)
{
    NoteAncestry();
    // An older version a History get wrote over a copy that is not checked out here is where the copy
    // comes from now: what it came from before is no base for its merges (they would drop what the
    // version lacks as the user's removals). A checked-out copy stays based on the version its check
    // out is at (only the newest written into it moves that): going back is the user's change to it,
    // and a merge from that version takes out just the lines the copy had, which the get took out
    // on purpose.
    if (step.kind == StepKind::HistoryGet && !before.checkedOutHere[static_cast<size_t>(step.file)]) {
        ClientModel& model = m_clients[static_cast<size_t>(step.client)];
        const QByteArray copy = ReadFile(model.client->WorkPath(FileName(step.file)));
        bool aVersion = false;
        for (const auto& [number, body] : Versions(step.file))
            aVersion = aVersion || body == copy;
        if (aVersion && copy != before.copy[static_cast<size_t>(step.file)]) {
            model.lineage[step.file].clear();
            model.keptCheckOuts[step.file].clear();
        }
    }
    for (ClientModel& c : m_clients) {
        for (int f = 0; f < m_shape.files; ++f) {
            const QString path = c.client->WorkPath(FileName(f));
            if (!QFileInfo(path).isFile())
                continue;
            const QByteArray copy = ReadFile(path);
            LineSet& lineage = c.lineage[f];
            Add(lineage, TaggedLines(copy));
            for (const auto& [number, body] : Versions(f))
                if (body == copy)
                    Add(lineage, AncestryOf(f, number, body));
        }
    }
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    for (int f = 0; f < m_shape.files; ++f) {
        const bool stepsFile = f == step.file || step.kind == StepKind::Unshelve || step.allFiles;
        if (!stepsFile)
            continue;
        const bool checkedOutNow = (step.kind == StepKind::CheckOut || step.kind == StepKind::Unshelve)
            && !before.checkedOutHere[static_cast<size_t>(f)] && CheckedOutHere(step.client, f);
        // A check out that kept a copy holding other bytes leaves where the copy comes from as it was:
        // what the version checked out holds beyond it would be dropped by a merge from it.
        const QByteArray checkedOut = Newest(f);
        if (step.kind == StepKind::CheckOut && checkedOutNow && !merged.contains(f)
            && ReadFile(model.client->WorkPath(FileName(f))) != checkedOut) {
            model.keptCheckOuts[f].insert(checkedOut);
            continue;
        }
        if (checkedOutNow || merged.contains(f))
            Add(model.lineage[f], before.newestAncestry[static_cast<size_t>(f)]);
    }
    if (step.kind == StepKind::Unshelve)
        for (const ClientModel& c : m_clients)
            for (const auto& [f, lines] : c.lineage)
                Add(model.lineage[f], lines);
}

int World::FileOfCopyOfRun(int client, const ProgramRun& run, int otherwise) const
{
    constexpr int kNone = -2;
    if (const int file = FileOfRun(client, run, kNone); file != kNone || run.copy.isEmpty())
        return file != kNone ? file : otherwise;
    const QString copy = QFileInfo(run.copy).absoluteFilePath();
    for (int f = 0; f < m_shape.files; ++f)
        for (const QString& name : NamesOf(f))
            if (QFileInfo(m_clients[static_cast<size_t>(client)].client->WorkPath(name)).absoluteFilePath()
                == copy)
                return f;
    return otherwise;
}

// The inputs of each merge program the step started, as the program saved them: the base is the
// version the copy is known to be based on (knownBase, where the model knows it), and holds nothing
// the copy does not come from.
void World::CheckMergeBases(const Step& step, const Before& before, uint64_t knownBase)
{
    if (!MergesWithTheServersVersion(step.kind))
        return;
    const ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const QString label = model.client->Spec().label;
    // A check in merges again where versions slipped in under it, from the version its first merge
    // merged with: what an earlier run of the step merged in, the copy comes from.
    std::map<int, std::vector<QByteArray>> mergedWith;
    for (const ProgramRun& run : ProgramRunsAfter(before.programStarts)) {
        // (A copy left under a name its file had is judged by what the file's copies came from.)
        const int file = FileOfCopyOfRun(step.client, run, step.file);
        // The lineage of a copy under the second project's path is not followed.
        if (file < 0)
            continue;
        std::vector<QByteArray>& earlier = mergedWith[file];
        const bool fromEarlierMerge = std::find(earlier.begin(), earlier.end(), run.base) != earlier.end();
        // The user's other client may have moved the check out (a check in from its folder that kept
        // the file checked out): a merge whose base is not known starts from its version.
        LineSet userComesFrom = before.lineage[static_cast<size_t>(file)];
        for (const ClientModel& c : m_clients)
            if (&c != &model && c.client->Spec().user == model.client->Spec().user)
                if (const auto other = c.lineage.find(file); other != c.lineage.end())
                    Add(userComesFrom, other->second);
        const QByteArray& base = run.base;
        // A merge whose base is not known starts from the version checked out, where a check out kept
        // a copy holding other bytes.
        bool fromKeptCheckOut = false;
        for (const ClientModel& c : m_clients)
            if (c.client->Spec().user == model.client->Spec().user)
                if (const auto kept = c.keptCheckOuts.find(file); kept != c.keptCheckOuts.end())
                    fromKeptCheckOut = fromKeptCheckOut || kept->second.contains(base);
        // A version that slipped in under an earlier check in of the copy, whose merge that check in
        // did not complete, is merged from the version that check in's body was based on.
        const auto slips = model.unmergedSlips.find(file);
        const bool ofUnmergedSlip = slips != model.unmergedSlips.end() && slips->second.contains(run.theirs);
        if (knownBase != 0 && file == step.file && !HoldsVersion(base, step.file, knownBase)
            && !fromEarlierMerge && !ofUnmergedSlip)
            Fail(QStringLiteral("%1: the merge of %2 by %3 did not start from version %4, the copy's base")
                     .arg(KindName(step.kind), FileName(step.file), label)
                     .arg(knownBase));
        LineSet comesFrom = userComesFrom;
        Add(comesFrom, TaggedLines(run.yours));
        for (const QByteArray& theirs : earlier)
            Add(comesFrom, TaggedLines(theirs));
        earlier.push_back(run.theirs);
        LineSet foreign;
        for (const QByteArray& line : TaggedLines(base))
            if (!comesFrom.contains(line))
                foreign.insert(line);
        if (!foreign.empty() && !fromKeptCheckOut)
            Fail(QStringLiteral("%1: the merge of %2 by %3 started from a version holding %4, which neither "
                                "the copy nor any version it comes from held")
                     .arg(KindName(step.kind), FileName(file), label, Listed(foreign)));
    }
}

} // namespace model
