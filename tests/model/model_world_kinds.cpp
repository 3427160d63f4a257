// File kinds and sizes. In some runs the last file is one the repository types Binary: in half of
// them its bytes start with a header no text file has (a NUL among them), in the others they look
// like text (only the type says what the file is); then come tagged lines as in any file, so that
// the line checks hold for it as for the others. The client never merges it line by line: only the
// user's own program does, and without one its merge fails. What the user wrote into its copy is
// judged as bytes: after every step the bytes the user last made the copy hold are in one of that
// user's copies of the file (under any of its names), are a version on the server, or are a body in a
// shelveset the user made on purpose, unless the user's own answer dropped the copy or the user took
// a merge result in its place; a copy the step changed without the program holds a version's bytes
// (or, at an unshelve, a shelved body), byte for byte.
//
// In some runs the first file is large: long plain lines between its tagged ones make it larger than
// the size above which a body travels as a delta over a narrow band, both ways (a get receives a
// delta against the copy, a check in sends one against the server's version). In either kind of run
// the clients connect as over a narrow band, where every body travels zipped. The large file's
// content is checked as every text file's is.
#include "tests/model/model_world.h"

#include "tests/server/wire_codec.h"

#include <QDir>

namespace model {

namespace {

const QString kProject = QStringLiteral("$/Sample");
// The bodies a narrow band sends as deltas are larger than 128 KiB; the padding keeps the file
// above that through the lines a run's edits take out.
constexpr int kPaddingPerLine = 6;
constexpr int kPaddingLength = 5000;
constexpr int32_t kSendBodies = 80;
constexpr int32_t kReceiveBodies = 81;

// A long plain line, the same for a file and number in every run, unlike any other.
QByteArray Padding(int file, int number)
{
    QByteArray line = "padding " + QByteArray::number(file) + '.' + QByteArray::number(number) + ' ';
    uint32_t state = static_cast<uint32_t>(file * 7919 + number * 104729 + 1);
    while (line.size() < kPaddingLength) {
        state = state * 1664525U + 1013904223U;
        const uint32_t pick = (state >> 24) % 32;
        line += pick < 26 ? static_cast<char>('a' + pick) : ' ';
    }
    return line;
}

} // namespace

int World::BinaryFile() const
{
    return m_binaryFile;
}

QList<QByteArray> World::KindLines(int file, QList<QByteArray> lines) const
{
    if (m_shape.largeFile && file == 0) {
        QList<QByteArray> padded;
        int number = 0;
        for (const QByteArray& line : lines) {
            padded << line;
            for (int n = 0; n < kPaddingPerLine; ++n)
                padded << Padding(file, ++number);
        }
        lines = padded;
    }
    if (file == BinaryFile() && m_shape.binaryBytes) {
        static constexpr char header[] = "\x89KSB\x00\x01\x02\xff\xfe\x80\x00\x1a header";
        lines.prepend(QByteArray(header, sizeof header - 1));
    }
    return lines;
}

void World::MarkKinds(testserver::Repository& repo)
{
    if (BinaryFile() < 0)
        return;
    if (const testserver::RepoItem* found = repo.FindPath(kProject + u'/' + FileName(BinaryFile())))
        repo.Find(found->id)->mergeable = false;
}

void World::NoteBinaryEdit(ClientModel& model, int file, const QByteArray& after)
{
    if (file != BinaryFile())
        return;
    // Bytes a version has are on the server already: the user went back to them.
    model.binaryPending = after;
    for (const auto& [number, body] : Versions(file))
        if (body == after)
            model.binaryPending.reset();
}

void World::CheckBinaryBodies(const Step& step, const Before& before, const std::vector<ProgramRun>& runs,
    const std::map<int, int>& answerOfRun, const std::set<int>& dropped, const std::vector<int>& files,
    bool killed)
{
    const int binary = BinaryFile();
    if (binary < 0)
        return;
    const auto versions = Versions(binary);
    const auto isAVersion = [&](const QByteArray& bytes) {
        for (const auto& [number, body] : versions)
            if (body == bytes)
                return true;
        return false;
    };
    ClientModel& model = m_clients[static_cast<size_t>(step.client)];
    const QByteArray copy = ReadFile(model.client->WorkPath(FileName(binary)));
    const QByteArray was = before.copy[static_cast<size_t>(binary)];
    const bool stepFile = std::find(files.begin(), files.end(), binary) != files.end();

    // A merge of the file is the user's program's: one whose result the user took (or the client took
    // without a question) made what the copy holds now, and that is the user's from here on.
    bool resultTaken = false;
    bool programRan = false;
    for (const ProgramRun& run : runs) {
        if (FileOfRun(step.client, run, step.file) != binary)
            continue;
        programRan = true;
        const auto answer = answerOfRun.find(run.number);
        resultTaken = resultTaken
            || (run.result && *run.result == copy
                && (answer == answerOfRun.end() || answer->second == Answer::Yes));
    }
    const bool merging = step.kind == StepKind::Get || step.kind == StepKind::CheckOut
        || step.kind == StepKind::CheckIn || step.kind == StepKind::HistoryGet
        || step.kind == StepKind::Unshelve;
    // For the log: the road where a copy the user changed meets another version of the file.
    if (stepFile && (step.kind == StepKind::Get || step.kind == StepKind::CheckIn) && !isAVersion(was)
        && !was.isEmpty() && versions.back().second != was)
        m_report += programRan ? QStringLiteral(" {Binary: changed copy met another version, program ran}")
                               : QStringLiteral(" {Binary: changed copy met another version}");
    if (stepFile && merging && !programRan && copy != was && !copy.isEmpty() && !isAVersion(copy)) {
        bool shelved = false;
        if (step.kind == StepKind::Unshelve) {
            for (const auto& [client, file, body] : m_bodiesShelved)
                shelved = shelved || (file == binary && body == copy);
            m_server->EditRepository([&](testserver::Repository& repo) {
                for (const testserver::ShelvesetRecord& s : repo.shelvesets)
                    for (const testserver::ShelvedItem& item : s.items)
                        shelved = shelved || item.body == copy;
            });
        }
        if (!shelved && !killed)
            Fail(QStringLiteral("%1 of %2 by %3: the Binary file's copy (%4 bytes) holds bytes no version "
                                "has, though no merge program ran for it")
                     .arg(KindName(step.kind), FileName(binary), model.client->Spec().label)
                     .arg(copy.size()));
    }
    // A copy the step left as it was (a check out that failed before it wrote) holds no bytes the
    // user made: a version a roll back took off the server is not theirs.
    if (stepFile && ((dropped.contains(binary) && copy != was) || resultTaken)) {
        model.binaryPending = copy;
        if (copy.isEmpty() || isAVersion(copy))
            model.binaryPending.reset();
    }

    for (ClientModel& c : m_clients) {
        if (!c.binaryPending)
            continue;
        // The other side of a pair is judged after this one, once its own answers are known.
        if (InPair() && m_pair->judged == 0 && &c == &m_clients[static_cast<size_t>(m_pair->sides[1].client)])
            continue;
        const QByteArray& pending = *c.binaryPending;
        if (isAVersion(pending)) {
            c.binaryPending.reset(); // the server's to keep
            continue;
        }
        bool kept = false;
        for (const QString& name : NamesOf(binary))
            kept = kept || ReadFile(c.client->WorkPath(name)) == pending;
        const QString user = c.client->Spec().user;
        m_server->EditRepository([&](testserver::Repository& repo) {
            for (const testserver::ShelvesetRecord& s : repo.shelvesets)
                if (m_shelvedRemovals.contains(s.id) && s.user.compare(user, Qt::CaseInsensitive) == 0)
                    for (const testserver::ShelvedItem& item : s.items)
                        kept = kept || item.body == pending;
        });
        if (kept)
            continue;
        Fail(QStringLiteral("%1 (by %2): the bytes %3 made %4's copy hold (%5 bytes) are in no copy or "
                            "shelveset of the user's, nor a version on the server")
                 .arg(KindName(step.kind), model.client->Spec().label, c.client->Spec().label,
                     FileName(binary))
                 .arg(pending.size()));
        c.binaryPending.reset();
    }
}

QString World::TransferNote()
{
    bool zipped = false;
    QStringList deltas;
    for (const testserver::RecordedFrame& frame : m_server->ReceivedFrames()) {
        if (frame.command != kSendBodies && frame.command != kReceiveBodies)
            continue;
        try {
            testserver::FieldReader args(frame.body);
            args.Int32();
            args.Bytes(2);
            zipped = args.Bool() || zipped;
            if (args.Bool())
                deltas << (frame.command == kSendBodies ? QStringLiteral("sent") : QStringLiteral("got"));
        } catch (const std::exception&) { }
    }
    m_server->ClearRecords();
    deltas.removeDuplicates();
    QString note;
    if (zipped)
        note += QStringLiteral(" {zipped}");
    for (const QString& way : deltas)
        note += QStringLiteral(" {delta %1}").arg(way);
    return note;
}

} // namespace model
