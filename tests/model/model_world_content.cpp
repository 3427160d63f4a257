// Content in order. Tagged lines make a line's identity, but a user sees a file: its lines in their
// order, each once, with the line ends and the final newline it was written with, and no conflict
// marks nobody let through. After each step the world compares bytes where the step's outcome says
// what they must be (a merge result the user took, a version got or sent), and sequences where the
// client merged by itself.
#include "tests/model/model_world.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>

namespace model {

namespace {

bool IsMark(const QByteArray& line)
{
    return line.startsWith("<<<<<<<") || line.startsWith(">>>>>>>") || line == "=======";
}

// A tagged line the body holds more than once.
QByteArray Doubled(const QByteArray& body)
{
    LineSet seen;
    for (const QByteArray& line : Lines(body))
        if (!TaggedLines(line).empty() && !seen.insert(line).second)
            return line;
    return {};
}

// How often each tagged line is in body.
std::map<QByteArray, int> TagCounts(const QByteArray& body)
{
    std::map<QByteArray, int> out;
    for (const QByteArray& line : Lines(body))
        if (!TaggedLines(line).empty())
            ++out[line];
    return out;
}

// Whether each tagged line merged holds more than once came in from both sides on their own: the
// sides hold it, in all, that often more than the base does. A three-way merge takes a line that each
// side brought in at a place of its own (a user's revert, a colleague's merge that put it back
// elsewhere) from each side, twice.
bool DoubledBySides(
    const QByteArray& merged, const QByteArray& base, const QByteArray& theirs, const QByteArray& yours)
{
    const std::map<QByteArray, int> inBase = TagCounts(base);
    const std::map<QByteArray, int> inTheirs = TagCounts(theirs);
    const std::map<QByteArray, int> inYours = TagCounts(yours);
    const auto count = [](const std::map<QByteArray, int>& counts, const QByteArray& line) {
        const auto found = counts.find(line);
        return found != counts.end() ? found->second : 0;
    };
    for (const auto& [line, n] : TagCounts(merged))
        if (n > 1 && n > count(inTheirs, line) + count(inYours, line) - count(inBase, line))
            return false;
    return true;
}

// The tagged lines of body, in order.
QList<QByteArray> TagSequence(const QByteArray& body)
{
    QList<QByteArray> out;
    for (const QByteArray& line : Lines(body))
        if (!TaggedLines(line).empty())
            out << line;
    return out;
}

// Whether the lines merged and side share come in the same order in both.
bool KeepsOrderOf(const QByteArray& merged, const QByteArray& side)
{
    const LineSet inMerged = TaggedLines(merged);
    const LineSet inSide = TaggedLines(side);
    QList<QByteArray> a;
    QList<QByteArray> b;
    for (const QByteArray& line : TagSequence(merged))
        if (inSide.contains(line))
            a << line;
    for (const QByteArray& line : TagSequence(side))
        if (inMerged.contains(line))
            b << line;
    return a == b;
}

// Each tagged line of a body with the line end it has there: CR LF, LF, or none (the last line of a
// file without its final newline).
using Ends = std::map<QByteArray, QByteArray>;

Ends EndsOf(const QByteArray& body)
{
    Ends out;
    for (qsizetype start = 0; start < body.size();) {
        const qsizetype end = body.indexOf('\n', start);
        const qsizetype next = end < 0 ? body.size() : end + 1;
        QByteArray line = body.mid(start, next - start);
        const QByteArray ending = line.endsWith("\r\n") ? "\r\n" : line.endsWith('\n') ? "\n" : "";
        line.chop(ending.size());
        if (!TaggedLines(line).empty())
            out.emplace(line, ending);
        start = next;
    }
    return out;
}

QString EndName(const QByteArray& ending)
{
    return ending == "\r\n" ? QStringLiteral("CR LF")
        : ending == "\n"    ? QStringLiteral("LF")
                            : QStringLiteral("no line end");
}

// What merged gets wrong as a clean merge of yours and theirs from base (empty: nothing), by its
// tagged lines: a line neither side took out is there and one a side took out is not, and each ends
// as on the side that changed it from the base (the last line, with or without its newline, too).
QString CleanMergeFault(const Ends& merged, const Ends& base, const Ends& theirs, const Ends& yours)
{
    std::set<QByteArray> lines;
    for (const Ends* ends : {&merged, &theirs, &yours})
        for (const auto& [line, ending] : *ends)
            lines.insert(line);
    for (const QByteArray& line : lines) {
        const auto b = base.find(line);
        const auto t = theirs.find(line);
        const auto y = yours.find(line);
        const auto m = merged.find(line);
        const bool inT = t != theirs.end();
        const bool inY = y != yours.end();
        const bool kept = b != base.end() ? inT && inY : inT || inY;
        if (kept != (m != merged.end()))
            return kept
                ? QStringLiteral("%1 is missing, which neither side took out").arg(QString::fromLatin1(line))
                : QStringLiteral("%1 is there, which %2")
                      .arg(QString::fromLatin1(line),
                          inT || inY ? QStringLiteral("a side took out")
                                     : QStringLiteral("neither side has"));
        if (!kept)
            continue;
        // The end of the side that changed it; where both did, differently, either.
        std::set<QByteArray> ends;
        if (inT && inY && t->second != y->second && b != base.end()) {
            if (t->second == b->second)
                ends = {y->second};
            else if (y->second == b->second)
                ends = {t->second};
        }
        if (ends.empty()) {
            if (inT)
                ends.insert(t->second);
            if (inY)
                ends.insert(y->second);
        }
        if (!ends.contains(m->second))
            return QStringLiteral("%1 has %2, where the side it came from has %3")
                .arg(QString::fromLatin1(line), EndName(m->second), EndName(*ends.begin()));
    }
    return {};
}

bool Merges(StepKind kind)
{
    return kind == StepKind::Get || kind == StepKind::CheckOut || kind == StepKind::CheckIn
        || kind == StepKind::HistoryGet || kind == StepKind::Unshelve;
}

} // namespace

bool HasMarks(const QByteArray& body)
{
    for (const QByteArray& line : Lines(body))
        if (IsMark(line))
            return true;
    return false;
}

void World::CheckContent(const Step& step, const Outcome& outcome, const Before& before,
    const std::vector<ProgramRun>& runs, const std::map<int, int>& answerOfRun, const std::vector<int>& files,
    bool killed)
{
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const QString label = model.client->Spec().label;
    const QString what = QStringLiteral("%1 of %2 by %3 (result %4%5)")
                             .arg(KindName(step.kind), FileName(step.file), label)
                             .arg(outcome.result)
                             .arg(outcome.Completed() ? QStringLiteral(", Completed") : QString());
    bool userTookAResult = false;
    for (const auto& [run, answer] : answerOfRun)
        userTookAResult = userTookAResult || answer == Answer::Yes;
    const auto versions = Versions(step.file);
    bool exists = false;
    const QByteArray copy = ReadFile(model.client->WorkPath(FileName(step.file)), &exists);
    // What merged gets wrong as a clean merge of the copy yours with a version of the file, from a
    // version it had (or had before a roll back): nothing where any such pair of versions fits.
    const auto cleanMergeFault = [&](int file, const QByteArray& merged, const QByteArray& yours) {
        std::vector<Ends> bodies;
        std::set<QByteArray> seen;
        for (const auto& [number, body] : Versions(file))
            if (seen.insert(body).second)
                bodies.push_back(EndsOf(body));
        std::reverse(bodies.begin(), bodies.end()); // the newest first
        for (const auto& [version, lines] : m_ancestry[file])
            if (seen.insert(version.second).second)
                bodies.push_back(EndsOf(version.second));
        const Ends mergedEnds = EndsOf(merged);
        const Ends yourEnds = EndsOf(yours);
        QString fault;
        for (const Ends& theirs : bodies)
            for (const Ends& base : bodies) {
                const QString wrong = CleanMergeFault(mergedEnds, base, theirs, yourEnds);
                if (wrong.isEmpty())
                    return QString();
                if (fault.isEmpty() && &base != &theirs)
                    fault = wrong;
            }
        return fault;
    };

    // A result the user took, or the client took without asking, is what the copy holds, byte for
    // byte, once the step completed: the last taken of each file's.
    if (Merges(step.kind) && outcome.Completed() && !killed) {
        std::set<QString> judged;
        // A copy a row of Pending Checkins names under no name the file has now.
        const auto intoOtherRowCopy = [&](const ProgramRun& run) {
            for (int f = 0; f < m_shape.files && !run.copy.isEmpty(); ++f)
                if (const QString row = OtherRowCopy(step.client, f); !row.isEmpty()
                    && QFileInfo(row).absoluteFilePath() == QFileInfo(run.copy).absoluteFilePath())
                    return true;
            return false;
        };
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const int file = FileOfRun(step.client, *run, run->copy.isEmpty() ? step.file : -1);
            // A copy under the second project's path, or left under a name its file had, or one a row
            // of Pending Checkins names (a check in from Pending Checkins takes them too).
            const QString path
                = file >= 0 && !intoOtherRowCopy(*run) ? model.client->WorkPath(FileName(file)) : run->copy;
            if (!run->result || !judged.insert(QFileInfo(path).absoluteFilePath()).second)
                continue;
            const auto answer = answerOfRun.find(run->number);
            if (answer != answerOfRun.end() && answer->second != Answer::Yes)
                continue;
            const QByteArray now = ReadFile(path);
            if (now != *run->result)
                Fail(QStringLiteral("%1: %2 is not the merge result that was taken (%3 lines, %4 bytes, "
                                    "where the result has %5 lines, %6 bytes)")
                         .arg(what, file >= 0 ? FileName(file) : path)
                         .arg(Lines(now).size())
                         .arg(now.size())
                         .arg(Lines(*run->result).size())
                         .arg(run->result->size()));
        }
    }

    // A check in that made a version sent the copy as it is, line ends and final newline too.
    // (In a pair, the version this side made: the partner's may have come after it.)
    const auto made = InPair() ? VersionMadeBy(step.client, step.file)
        : versions.back().first != before.newest[static_cast<size_t>(step.file)]
        ? std::optional(versions.back())
        : std::nullopt;
    // (A check in from Pending Checkins sends the copy under the second path of a shared file too.)
    const bool sharedCopySent = m_shared.contains(step.file) && !m_shared.at(step.file).branched && made
        && made->second == ReadFile(model.client->OtherWorkPath(NamesOf(step.file).front()));
    // From Pending Checkins it sends the copy each file's row names, which may be another than the
    // one under the file's name (one a rename the client did not finish left under the old name).
    const QString rowCopy = OtherRowCopy(step.client, step.file);
    const QByteArray sent = rowCopy.isEmpty() ? copy : ReadFile(rowCopy, &exists);
    if (step.kind == StepKind::CheckIn && made && outcome.Completed() && exists && made->second != sent
        && !sharedCopySent)
        Fail(QStringLiteral("%1: the version it made (%2 bytes) is not the copy%3 (%4 bytes)")
                 .arg(what)
                 .arg(made->second.size())
                 .arg(rowCopy.isEmpty() ? QString() : QStringLiteral(" its row names, ") + rowCopy)
                 .arg(sent.size()));
    // So does every other file's version it made, of the rows the step checked in.
    for (int f = 0; f < m_shape.files && step.kind == StepKind::CheckIn && outcome.Completed() && !InPair();
         ++f) {
        if (f == step.file || !m_rowCopies.contains({step.client, f}))
            continue;
        const auto versionsOf = Versions(f);
        if (versionsOf.back().first == before.newest[static_cast<size_t>(f)])
            continue;
        const QString path = m_rowCopies.at({step.client, f});
        bool there = false;
        const QByteArray rowBytes = ReadFile(path, &there);
        const bool sharedSent = m_shared.contains(f) && !m_shared.at(f).branched
            && versionsOf.back().second == ReadFile(model.client->OtherWorkPath(NamesOf(f).front()));
        if (there && versionsOf.back().second != rowBytes && !sharedSent)
            Fail(QStringLiteral("%1: the version it made of %2 (%3 bytes) is not the copy its row names, %4 "
                                "(%5 bytes)")
                     .arg(what, FileName(f))
                     .arg(versionsOf.back().second.size())
                     .arg(path)
                     .arg(rowBytes.size()));
    }

    // A copy the step changed without the merge program holds a version's bytes, or else the
    // client's own line merge of the copy and a version: clean, each line once, each side's lines in
    // that side's order.
    for (int f : files) {
        bool merged = false;
        for (const ProgramRun& run : runs)
            merged = merged || FileOfRun(step.client, run, step.file) == f;
        const QByteArray was = before.copy[static_cast<size_t>(f)];
        const QByteArray now = ReadFile(model.client->WorkPath(FileName(f)));
        if (!Merges(step.kind) || step.kind == StepKind::Unshelve || merged || now.isEmpty() || now == was)
            continue;
        bool aVersion = false;
        bool inOrder = false;
        for (const auto& [number, body] : Versions(f)) {
            aVersion = aVersion || body == now;
            inOrder = inOrder || KeepsOrderOf(now, body);
        }
        if (!aVersion && (HasMarks(now) || !Doubled(now).isEmpty() || !KeepsOrderOf(now, was) || !inOrder))
            Fail(QStringLiteral("%1: %2 is neither a version nor a clean merge of the copy and a version, "
                                "in order (%3)")
                     .arg(what, FileName(f), QString::fromLatin1(TagSequence(now).join(' '))));
        else if (const QString wrong = aVersion ? QString() : cleanMergeFault(f, now, was); !wrong.isEmpty())
            Fail(QStringLiteral("%1: %2 is no clean merge of the copy and a version: %3")
                     .arg(what, FileName(f), wrong));
    }

    // A result the merge program made by itself in its automatic mode is a clean merge likewise.
    for (const ProgramRun& run : runs) {
        const int f = FileOfRun(step.client, run, -1);
        if (!run.mergedByItself || !run.result || f < 0)
            continue;
        if (const QString wrong = cleanMergeFault(f, *run.result, before.copy[static_cast<size_t>(f)]);
            !wrong.isEmpty())
            Fail(
                QStringLiteral("%1: the merge program's result for %2 in automatic mode is no clean merge of "
                               "the copy and a version: %3")
                    .arg(what, FileName(f), wrong));
    }

    // No copy of the user's gains conflict marks or a doubled line that no question let through and
    // no version or shelved body brought, nor a merge from a version of the file whose sides each
    // brought the line in.
    if (step.kind == StepKind::Edit || userTookAResult)
        return;
    for (int f = 0; f < m_shape.files; ++f) {
        const QString path = model.client->WorkPath(FileName(f));
        const QByteArray after = ReadFile(path);
        // After a rename the file's name may be that of a copy the user left there before: that copy
        // is judged against what it held, not against the one under the file's old name.
        const auto atPath = before.named.find(path);
        if (after == before.copy[static_cast<size_t>(f)]
            || (atPath != before.named.end() && after == atPath->second))
            continue;
        const QByteArray was
            = atPath != before.named.end() ? atPath->second : before.copy[static_cast<size_t>(f)];
        bool brought = false;
        for (const auto& [number, body] : Versions(f))
            brought = brought || body == after;
        for (const auto& [client, file, body] : m_bodiesShelved)
            brought = brought || body == after;
        if (brought)
            continue;
        if (HasMarks(after) && !HasMarks(was))
            Fail(QStringLiteral("%1: %2 gained conflict marks nobody let through").arg(what, FileName(f)));
        bool bySides = false;
        for (const ProgramRun& run : runs) {
            if (!run.result || *run.result != after || FileOfRun(step.client, run, -1) != f)
                continue;
            bool fromAVersion = false;
            for (const auto& [number, body] : Versions(f))
                fromAVersion = fromAVersion || body == run.base;
            bySides = bySides || (fromAVersion && DoubledBySides(after, run.base, run.theirs, run.yours));
        }
        if (const QByteArray line = Doubled(after); !line.isEmpty() && Doubled(was).isEmpty() && !bySides)
            Fail(QStringLiteral("%1: %2 holds %3 twice").arg(what, FileName(f), QString::fromLatin1(line)));
    }
}

} // namespace model
