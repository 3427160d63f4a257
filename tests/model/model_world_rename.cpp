// Renames in the model: a user renames a file on the server through the file list and the Rename
// dialog. The client changes its directory cache and the record of the copy's base, and leaves the
// working copy where it is: the user sometimes renames the copy too, and every other copy stays
// under the name it had, holding what it holds, until the file gets that name again.
#include "tests/model/model_world.h"

#include <QFile>
#include <QFileInfo>

namespace model {

namespace {

// The same record of the copy's base, wherever the record says the copy is.
bool SameBase(const CopyRecord& a, const CopyRecord& b)
{
    return a.fields == b.fields;
}

} // namespace

// The names a file goes by, its first when the run starts; another case of a name is another name
// in the working folder. No two files share a name.
QStringList World::NamesOf(int file)
{
    return {QStringLiteral("m%1.txt").arg(file), QStringLiteral("r%1.txt").arg(file),
        QStringLiteral("M%1.txt").arg(file), QStringLiteral("s%1.txt").arg(file)};
}

// Another of the file's names, now and then one it had before.
void World::PrepareRename(const Step& step, Action& action)
{
    const QStringList names = NamesOf(step.file);
    const int pick = step.a % static_cast<int>(names.size());
    action.newName = names[pick] != action.name ? names[pick] : names[(pick + 1) % names.size()];
    action.itemId = ItemId(step.file);
    m_recordBeforeRename = RecordOf(m_clients[static_cast<size_t>(step.client)], action.itemId);
    m_report += QStringLiteral(" to ") + action.newName;
}

// After the rename step, whatever became of it: the file goes by the name the server gives it now.
// The step's user renames the working copy too (b % 3 != 0) when the rename completed, and now and
// then a colleague who sees the new name does (two bits of b / 3 each), where nothing is in the way;
// every other copy stays where it is, and what the model knew of it is parked.
void World::FollowRename(const Step& step, const Action& action, const Outcome& outcome, const Before& before)
{
    QString now;
    m_server->EditRepository([&](testserver::Repository& repo) {
        if (const testserver::RepoItem* item = repo.Find(action.itemId))
            now = item->name;
    });
    if (now.isEmpty() || now == action.name)
        return;
    m_renamed[step.file] = now;
    const uint64_t newestBefore = before.newest[static_cast<size_t>(step.file)];
    const uint64_t newestAfter = Versions(step.file).back().first;
    for (size_t i = 0; i < m_clients.size(); ++i) {
        ClientModel& c = m_clients[i];
        const QString from = c.client->WorkPath(action.name);
        const QString to = c.client->WorkPath(now);
        const bool wants = static_cast<int>(i) == step.client ? outcome.Completed() && step.b % 3 != 0
                                                              : ((step.b / 3) >> (2 * i)) % 4 == 0;
        // Nothing is in the way where no file has the new name and the client's record does not
        // hold the user's check out of another copy there (one the user moved away after a
        // colleague's rename): the client would rightly take this copy for that one. The renaming
        // client's record moved there with this rename.
        const std::optional<CopyRecord> record = RecordOf(c, action.itemId);
        const std::optional<CopyRecord>& recordBefore
            = static_cast<int>(i) == step.client ? m_recordBeforeRename : record;
        const bool otherCopyRecordedThere = recordBefore && recordBefore->path == to;
        const bool follows
            = wants && QFileInfo::exists(from) && !QFileInfo::exists(to) && !otherCopyRecordedThere;
        if (!follows || !QFile::rename(from, to)) {
            ParkCopy(c, step.file, action.name, action.itemId);
            TakeUpCopy(c, step.file, now, action.itemId);
            continue;
        }
        m_report += QStringLiteral(" (%1 renamed the copy too)").arg(c.client->Spec().label);
        c.parked.erase({step.file, now});
        // The rename made a version of the same content: a copy based on the newest is based on the
        // newest still, where the record of its base followed the name (the renaming client's).
        const auto plain = c.plainBase.find(step.file);
        if (plain == c.plainBase.end())
            continue;
        if (plain->second == newestBefore && record && record->path == to)
            plain->second = newestAfter;
        else
            c.plainBase.erase(plain);
    }
}

void World::ParkCopy(ClientModel& model, int file, const QString& name, uint64_t itemId)
{
    ParkedCopy parked;
    if (const auto pending = model.pendingRemoval.find(file); pending != model.pendingRemoval.end()) {
        parked.pendingRemoval = pending->second;
        model.pendingRemoval.erase(pending);
    }
    LineSet ofFile = parked.pendingRemoval;
    for (const auto& version : Versions(file))
        for (const QByteArray& line : TaggedLines(version.second))
            ofFile.insert(line);
    const LineSet copy = TaggedLines(ReadFile(model.client->WorkPath(name)));
    for (const QByteArray& line : model.removed)
        if (ofFile.contains(line) && !copy.contains(line))
            parked.removed.insert(line);
    if (const auto plain = model.plainBase.find(file); plain != model.plainBase.end()) {
        parked.plainBase = plain->second;
        for (const auto& [version, body] : Versions(file))
            if (version == plain->second)
                parked.plainBody = body;
        parked.record = RecordOf(model, itemId);
        model.plainBase.erase(plain);
    }
    model.parked[{file, name}] = parked;
}

// The copy under the file's name again: what the user took out of it counts as taken out again
// (where it still lacks it), its removals are pending again, and it is based on the newest version
// when the client's record of it is as it was then, still speaks of this copy, and the server's
// newest version has the content of the base (only renames came between).
void World::TakeUpCopy(ClientModel& model, int file, const QString& name, uint64_t itemId)
{
    const auto found = model.parked.find({file, name});
    if (found == model.parked.end())
        return;
    const ParkedCopy parked = found->second;
    model.parked.erase(found);
    if (!parked.pendingRemoval.empty())
        model.pendingRemoval[file] = parked.pendingRemoval;
    const LineSet copy = TaggedLines(ReadFile(model.client->WorkPath(name)));
    for (const QByteArray& line : parked.removed)
        if (!copy.contains(line))
            model.removed.insert(line);
    if (parked.plainBase == 0 || !parked.record)
        return;
    const std::optional<CopyRecord> record = RecordOf(model, itemId);
    if (!record || record->path != model.client->WorkPath(name) || !SameBase(*record, *parked.record))
        return;
    const auto versions = Versions(file);
    bool baseKept = false;
    for (const auto& [version, body] : versions)
        baseKept = baseKept || (version == parked.plainBase && body == parked.plainBody);
    if (baseKept && versions.back().second == parked.plainBody)
        model.plainBase[file] = versions.back().first;
}

// A copy the client's record of the file's check out does not speak of (the record followed a
// rename the copy did not, or the copy was written under the file's new name while the record
// stayed with the old one) has no base the client knows: nothing makes its check in a plain road.
void World::ForgetPlainBasesOfOtherCopies(ClientModel& model)
{
    for (auto plain = model.plainBase.begin(); plain != model.plainBase.end();) {
        const std::optional<CopyRecord> record = RecordOf(model, ItemId(plain->first));
        if (record && record->path != model.client->WorkPath(FileName(plain->first)))
            plain = model.plainBase.erase(plain);
        else
            ++plain;
    }
}

std::optional<CopyRecord> World::RecordOf(const ClientModel& model, uint64_t itemId) const
{
    CopyRecords records;
    QString why;
    if (!ReadBasesRecord(model.client->BasesFile(), records, why))
        return std::nullopt;
    const auto found = records.find(itemId);
    return found != records.end() ? std::optional(found->second) : std::nullopt;
}

// Whether the user took the line out of a copy of the file left under a name the file no longer
// has, and that copy is what the server's newest version holds (a check in from Pending Checkins
// sends the copy its check out names).
bool World::RemovedFromSentParkedCopy(const ClientModel& model, int file, const QByteArray& line)
{
    for (const auto& [key, parked] : model.parked)
        if (key.first == file && parked.removed.contains(line)
            && ReadFile(model.client->WorkPath(key.second)) == Newest(file))
            return true;
    return false;
}

// What the client's copies under every name of every file hold: a copy left under a name its file
// no longer has keeps its user's lines, and so does a copy under the file's path in the second
// project.
LineSet World::KeptCopyLines(const ClientModel& model) const
{
    LineSet out;
    for (int f = 0; f < m_shape.files; ++f)
        for (const QString& name : NamesOf(f))
            for (const QString& path : {model.client->WorkPath(name), model.client->OtherWorkPath(name)})
                for (const QByteArray& line : TaggedLines(ReadFile(path)))
                    out.insert(line);
    return out;
}

} // namespace model
