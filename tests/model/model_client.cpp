/*
 * Runs scripted user actions as one client of a server on 127.0.0.1. Start connects, logs in and
 * maps the working folders; Run then hands an Action to the session and picks the Run method for
 * its kind, which calls the session's operation and returns its codes as an Outcome. While an
 * operation runs, it calls back into ModelSession, which answers from the same Action and logs the
 * answer. Actions can travel as one line of text through Serialize and Parse, which must agree on
 * the field order. Files of a client lie under its home folder, and the session has to be started
 * before an action can run.
 */
#include "tests/model/model_client.h"

#include "operations/get_options.h"
#include "operations/operation_client.h"
#include "operations/operation_result_codes.h"
#include "workspace/client_options.h"
#include "workspace/scc_cache_file.h"
#include "workspace/shelved_copy_bases.h"
#include "workspace/working_copy_bases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace model {

namespace {

// Start maps this project to the folder w under the client's home, and the other one to w2;
// WorkPath and OtherWorkPath rely on the same pairing.
const QString kProject = QStringLiteral("$/Sample");
const QString kOtherProject = QStringLiteral("$/Other");

// Backslashes are doubled first; done the other way round, the backslash of a fresh \n would be
// doubled too and could no longer be told from one in the text. The result keeps a log entry on
// one line. Tabs are left alone, which works because the text is the last field.
QString Escaped(QString text)
{
    return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
}

} // namespace

// Answers every question by the action's policy and writes it to the question log at once (a
// killed client's answers count too): "<label>\t<question>\t<answer>\t<apply to all>\t<program
// run>\t<text>". The
// world reads what was asked from the question's kind (the method of the prompt seam), its answer
// and the files, never from the text, which is kept for the log.
class ModelSession : public CIdleTimedClient
{
public:
    int AskTrustCertificateAuthority(const QString&, int, const QString&, const QString&) override
    {
        return 1;
    }

    void AskReplaceLocalFile(
        int& answer, int& applyToAll, const int& mergePossible, const QString& text) override
    {
        // The nth question takes the nth listed answer and the last one repeats: with two answers,
        // the third question has index min(2, 1) = 1 and gets the second. The list is tested for
        // being empty first, since size() - 1 would wrap round to a huge number.
        answer = action.replaceAnswers.empty()
            ? action.replaceAnswer
            : action.replaceAnswers[std::min(m_replaceQuestions, action.replaceAnswers.size() - 1)];
        ++m_replaceQuestions;
        // Changed before logging, so the log holds the answer the operation really gets.
        if (answer == Answer::Merge && mergePossible == 0)
            answer = Answer::No;
        applyToAll = action.applyToAll ? 1 : 0;
        Log(QStringLiteral("replace"), answer, text, 0, applyToAll);
    }
    void AskCheckInUnchangedFile(int& answer, int& applyToAll, const QString& text) override
    {
        answer = Answer::Yes;
        // The answer holds for this file alone, so a further unchanged file can bring a question
        // and a log entry of its own.
        applyToAll = 0;
        Log(QStringLiteral("unchanged"), answer, text);
    }
    void AskUndoCheckOutChangedFile(int& answer, int& applyToAll, const QString& text) override
    {
        answer = Answer::Yes;
        applyToAll = 0;
        Log(QStringLiteral("undo-changed"), answer, text);
    }
    void AskCheckOutLocation(int& answer, int& applyToAll, const QString& text, int) override
    {
        // Another user's check out: check out too, so that both change the file.
        answer = Answer::Yes;
        applyToAll = 0;
        Log(QStringLiteral("location"), answer, text);
    }
    // Asked of the merge program's last run: the world pairs the answer with what that run made.
    int AskMergeCompleted(const QString& text, bool) override
    {
        const int answer = action.mergeCompletedAnswer ? Answer::Yes : Answer::No;
        Log(QStringLiteral("merge-completed"), answer, text, ProgramRuns(), 0);
        return answer;
    }
    int AskDeleteLocalFile(const QString& text) override
    {
        // A delete step's user answers as the step says; anywhere else the copy goes.
        const int answer = action.kind == StepKind::DeleteFile ? action.replaceAnswer : Answer::Yes;
        Log(QStringLiteral("delete-local"), answer, text);
        return answer;
    }
    void TransferOutputMessages(const CRequestResultArray& messages) override
    {
        // The count runs on across calls within one action: with cancelAtLine 3 and batches of two
        // lines, the cancel comes at the first line of the second batch. Testing for equality
        // makes it fire once, and 0 turns it off without counting. The cancel is set before the
        // base class sees the batch.
        for (size_t i = 0; i < messages.size(); ++i)
            if (action.cancelAtLine > 0 && ++m_transferLines == action.cancelAtLine)
                SetCancel();
        CIdleTimedClient::TransferOutputMessages(messages);
    }

    // Run calls this before each operation. The counters restart here so that cancelAtLine and
    // replaceAnswers count from the start of this action and not from the one before.
    void Begin(const Action& next)
    {
        action = next;
        m_transferLines = 0;
        m_replaceQuestions = 0;
    }

    // Holds a default Action until the first Begin, so questions asked while Start connects are
    // answered by the defaults.
    Action action;
    QString label;
    QString questionLog;
    QString home; // the client's folder, where its working copies lie

private:
    // The file is opened and closed for each entry, and appending keeps what is already there. If
    // it can't be opened, the entry is dropped and the answer still stands.
    void Log(const QString& question, int answer, const QString& text, int programRun = 0, int applyToAll = 0)
    {
        QFile log(questionLog);
        if (!log.open(QIODevice::Append))
            return;
        // The text goes in last: arg replaces the lowest numbered marker left in the string, so a
        // "%4" inside an earlier inserted text would be taken for a field. Label and question are
        // filled in by one call for the same reason.
        log.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                      .arg(label, question)
                      .arg(answer)
                      .arg(applyToAll)
                      .arg(programRun)
                      .arg(Escaped(text))
                      .toUtf8());
        log.flush();
    }

    // The merge program's last run in this world for a copy of this client's: it notes each start in
    // "program-starts" beside the question log, and the copy it merged into in "merge-inputs" (the
    // partner of a step together may have started it since).
    int ProgramRuns() const
    {
        const QString root = QFileInfo(questionLog).absolutePath();
        QFile starts(root + QStringLiteral("/program-starts"));
        // One newline stands for one start, so the count is also the number of the latest run. A
        // file that can't be opened counts as no run.
        const int count
            = starts.open(QIODevice::ReadOnly) ? static_cast<int>(starts.readAll().count('\n')) : 0;
        // Goes from the latest run back to the first. With three starts where run 3 merged another
        // client's copy and run 2 one of this client's, the result is 2.
        for (int n = count; n > 0; --n) {
            QFile copy(root + QStringLiteral("/merge-inputs/%1-copy").arg(n));
            // The slash after home keeps a folder such as c1 from matching paths in c10.
            if (copy.open(QIODevice::ReadOnly)
                && QString::fromLocal8Bit(copy.readAll().trimmed()).startsWith(home + u'/'))
                return n;
        }
        // No copy matched, so the latest run is returned, or 0 when none was started.
        return count;
    }

    int m_transferLines = 0;
    size_t m_replaceQuestions = 0;
};

// Writes 19 fields parted by single spaces, in the order Parse reads by index. The names and the
// folder must therefore hold no space, and the entries of names no |, or later fields would shift.
// A new field belongs at the end, with a size check in Parse.
QByteArray Action::Serialize() const
{
    // The leading "-" keeps the field from being empty: no answers give "-", the answers 6 and 7
    // give "-,6,7".
    QByteArray answers = "-";
    for (int answer : replaceAnswers)
        answers += ',' + QByteArray::number(answer);
    // Empty texts are written as "-". For the folder this matters most: it comes last, so Parse's
    // trimmed() would cut off the empty field, leaving 18 parts, and the route would not be read
    // either.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 ")
               .arg(static_cast<int>(kind))
               .arg(itemId)
               .arg(version)
               .arg(shelvesetId)
               .arg(compareMode)
               .arg(choice)
               .arg(replaceAnswer)
               .arg(mergeCompletedAnswer ? 1 : 0)
               .arg(cancelAtLine)
               .toUtf8()
        + QByteArray::number(killAtRename) + ' ' + QByteArray::number(killAtCopyReplacement) + ' '
        + name.toUtf8() + ' ' + (newName.isEmpty() ? QByteArray("-") : newName.toUtf8()) + ' '
        + (names.isEmpty() ? QByteArray("-") : names.join(u'|').toUtf8()) + ' ' + (applyToAll ? "1" : "0")
        + ' ' + answers + ' ' + QByteArray::number(killAtWrite) + ' ' + QByteArray::number(route) + ' '
        + (folder.isEmpty() ? QByteArray("-") : folder.toUtf8());
}

// Fewer than 12 fields give a default Action. The later fields are read in groups, each behind its
// own size check, so a shorter text leaves the rest at their defaults. Numbers that can't be read
// become 0, as toInt does.
Action Action::Parse(const QByteArray& text)
{
    const QList<QByteArray> parts = text.trimmed().split(' ');
    Action a;
    if (parts.size() < 12)
        return a;
    a.kind = static_cast<StepKind>(parts[0].toInt());
    a.itemId = parts[1].toULongLong();
    a.version = parts[2].toULongLong();
    a.shelvesetId = parts[3].toInt();
    a.compareMode = parts[4].toInt();
    a.choice = parts[5].toInt();
    a.replaceAnswer = parts[6].toInt();
    a.mergeCompletedAnswer = parts[7] == "1";
    a.cancelAtLine = parts[8].toInt();
    a.killAtRename = parts[9].toInt();
    a.killAtCopyReplacement = parts[10].toInt();
    a.name = QString::fromUtf8(parts[11]);
    // "-" stands for no new name, so the member keeps its default.
    if (parts.size() > 12 && parts[12] != "-")
        a.newName = QString::fromUtf8(parts[12]);
    if (parts.size() > 15) {
        if (parts[13] != "-")
            a.names = QString::fromUtf8(parts[13]).split(u'|');
        a.applyToAll = parts[14] == "1";
        // "-,6,7" splits into "-", "6" and "7"; mid(1) drops the leading mark, and a lone "-"
        // leaves no answers.
        for (const QByteArray& answer : parts[15].split(',').mid(1))
            a.replaceAnswers.push_back(answer.toInt());
    }
    if (parts.size() > 16)
        a.killAtWrite = parts[16].toInt();
    if (parts.size() > 18) {
        a.route = parts[17].toInt();
        if (parts[18] != "-")
            a.folder = QString::fromUtf8(parts[18]);
    }
    return a;
}

// The overall code and the code of each row must be 0, as an operation can return 0 while a single
// file failed. Without rows, the overall code alone decides.
bool Outcome::Completed() const
{
    if (result != 0)
        return false;
    for (int row : rows)
        if (row != 0)
            return false;
    return true;
}

ModelClient::ModelClient(ClientSpec spec, QString questionLog)
    : m_spec(std::move(spec))
    , m_questionLog(std::move(questionLog))
{
    // mkpath succeeds on a folder that exists, so a client can be built again on the same home and
    // finds its earlier files.
    for (const char* folder : {"config", "cache", "temp", "w", "w2"})
        QDir().mkpath(m_spec.home + u'/' + QLatin1StringView(folder));
    // Made once and kept through Stop, so a client that is started again uses the same settings
    // store.
    m_store = std::make_unique<CRegistryStore>(
        m_spec.home + QStringLiteral("/config"), RegistryHive::CurrentUser);
}

// The session holds a plain pointer to m_store, so it is ended here, before any member is
// destroyed.
ModelClient::~ModelClient()
{
    Stop();
}

// Ends a running session first. m_session stays set only when every step worked: each failure
// below resets it and leaves the reason in why, and Run takes a null session as not started.
bool ModelClient::Start(uint16_t port, QString& why)
{
    Stop();
    m_session = std::make_unique<ModelSession>();
    m_session->label = m_spec.label;
    m_session->questionLog = m_questionLog;
    m_session->home = m_spec.home;
    m_session->SetSettingsStore(m_store.get());
    int mode = 0, v11 = 0, v13 = 0, keyRequired = 0, cancelled = 0, firstLogin = 0;
    int16_t days = 0;
    QString id1, id2;
    const int noCaFile = 0;
    CRepositoryInfoArray repositories;
    // The steps are joined by ||, so each runs only if the one before returned 0: connect, log in,
    // then select the repository.
    if (m_session->Connect(QStringLiteral("127.0.0.1"), port, mode, v11, v13, keyRequired, id1, id2,
            cancelled, why, 0, QString(), 0, QString(), 0, 0, QString(), QString(), &noCaFile)
            != 0
        || m_session->Login(
               m_spec.user, m_spec.password, StreamKey {}, firstLogin, days, repositories, cancelled, why)
            != 0
        || m_session->SelectRepository(QStringLiteral("Sample"), cancelled, why) != 0) {
        m_session.reset();
        return false;
    }
    CSessionStartSettings settings;
    // Temp and cache folders lie in the client's own home, so clients with different homes don't
    // share a cache file.
    settings.tempFolder = m_spec.home + QStringLiteral("/temp");
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = QString::number(port);
    settings.repository = QStringLiteral("Sample");
    settings.user = m_spec.user;
    settings.cacheFolder = m_spec.home + QStringLiteral("/cache");
    settings.connectionType = m_spec.connectionType;
    settings.deltaTransfer = m_spec.deltaTransfer;
    int created = 0;
    if (m_session->StartSession(settings, created, cancelled, why) != 0) {
        m_session.reset();
        return false;
    }
    CDirectoryCache& cache = m_session->GetDirectoryCache();
    // The project's entry is ensured before the working folder is set for it.
    COperationClient::EnsureProjectInCache(kProject, cache);
    cache.SetWorkingFolder(kProject, m_spec.home + QStringLiteral("/w"));
    if (m_spec.otherProject) {
        COperationClient::EnsureProjectInCache(kOtherProject, cache);
        cache.SetWorkingFolder(kOtherProject, m_spec.home + QStringLiteral("/w2"));
    }
    // Remembered for CacheFile, which has to answer after Stop as well.
    m_cacheFile = cache.GetCacheFilePath();
    return true;
}

// Does nothing when no session is running, so Start and the destructor can call it freely. The
// remembered cache path is kept.
void ModelClient::Stop()
{
    m_session.reset();
}

QString ModelClient::WorkPath(const QString& name) const
{
    return m_spec.home + QStringLiteral("/w/") + name;
}

// Valid only between a successful Start and the next Stop, as the pointer isn't tested here.
CIdleTimedClient& ModelClient::Session() const
{
    return *m_session;
}

QString ModelClient::ChosenPath(const QString& name) const
{
    return m_spec.home + QStringLiteral("/chosen/") + name;
}

QString ModelClient::OtherWorkPath(const QString& name) const
{
    return m_spec.home + QStringLiteral("/w2/") + name;
}

// A running session is asked directly; after Stop the path from the last successful Start is
// returned. Before the first one it is empty, and so is the base for BasesFile and ShelvedFile.
QString ModelClient::CacheFile() const
{
    return m_session ? m_session->GetDirectoryCache().GetCacheFilePath() : m_cacheFile;
}

QString ModelClient::BasesFile() const
{
    return CWorkingCopyBases::PathBesideCache(CacheFile());
}

QString ModelClient::ShelvedFile() const
{
    return CShelvedCopyBases::PathBesideCache(CacheFile());
}

// Looks in the folder w, so this is the control file of kProject and not of the other project.
QString ModelClient::ControlFile() const
{
    return m_spec.home + QStringLiteral("/w/") + QLatin1StringView(CSccCacheFile::kFileName);
}

Outcome ModelClient::Run(const Action& action)
{
    // Without a session the result is a default Outcome, the same as for a kind the switch doesn't
    // handle.
    if (!m_session)
        return {};
    // Has to come before the operation, which may ask its first question at once and would
    // otherwise get the previous action's answers.
    m_session->Begin(action);
    switch (action.kind) {
    case StepKind::Get:
        return action.route == 1 ? RunProjectGet(action) : RunGet(action, false);
    case StepKind::HistoryGet:
        return RunGet(action, true);
    case StepKind::CheckOut:
        return RunCheckOut(action);
    case StepKind::CheckIn:
        // Routes 1 and 2 have paths of their own; any other value takes the plain check in of the
        // named files.
        return action.route == 1 ? RunProjectCheckIn(action)
            : action.route == 2  ? RunPendingCheckIn(action)
                                 : RunCheckIn(action);
    case StepKind::ChosenFolderGet:
        return RunChosenFolderGet(action);
    case StepKind::AddFile:
        return RunAdd(action);
    case StepKind::DeleteFile:
        // Bit 2 of choice turns the step into a recover: 4 or 5 recovers, 3 deletes.
        return (action.choice & 4) != 0 ? RunRecover(action) : RunDelete(action);
    case StepKind::UndoCheckOut:
        return RunUndo(action);
    case StepKind::Shelve:
        return RunShelve(action);
    case StepKind::Unshelve:
        return RunUnshelve(action);
    case StepKind::Rollback:
        return RunRollback(action);
    case StepKind::Rename:
        return RunRename(action);
    case StepKind::Share:
        return RunShare(action);
    default:
        return {};
    }
}

// Row codes keep the order of the rows. The texts of failed rows are added to the message, so "m"
// with two failures becomes "m | first | second", while rows that worked add nothing.
Outcome OutcomeOfRows(int result, const QString& message, const COperationResultArray& rows)
{
    Outcome out;
    out.result = result;
    out.message = message;
    for (const COperationResult& row : rows) {
        out.rows.push_back(row.result);
        if (row.result != 0)
            out.message += QStringLiteral(" | ") + row.message;
    }
    return out;
}

namespace { } // namespace

// Goes through Names() in the same order as LocalPaths and tests the same flag, so the nth server
// path belongs to the nth local path. The operations take the two lists side by side; change one
// and the other must follow.
QStringList ModelClient::ServerPaths(const Action& action) const
{
    QStringList out;
    for (const QString& name : action.Names())
        out << (action.otherProject ? kOtherProject : kProject) + u'/' + name;
    return out;
}

QStringList ModelClient::LocalPaths(const Action& action) const
{
    QStringList out;
    for (const QString& name : action.Names())
        out << (action.otherProject ? OtherWorkPath(name) : WorkPath(name));
    return out;
}

// choice (a History get): 1 makes the copy it writes writable.
Outcome ModelClient::RunGet(const Action& action, bool atVersion)
{
    CGetOptions options;
    options.compareMode = action.compareMode;
    options.makeWritable = atVersion && action.choice == 1 ? 1 : 0;
    // Leaves a changed copy to the question, so the action's replace answers decide what happens
    // to it.
    options.modifiedFileAction = ModifiedFileAction::Ask;
    const QStringList paths = ServerPaths(action);
    const QStringList locals = LocalPaths(action);
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    // A get at a version passes one id and one version however many names there are, so such an
    // action should name a single file. The plain get passes no ids.
    const int result = atVersion
        ? m_session->GetFilesAtVersions(
            paths, {action.itemId}, {action.version}, 1, locals, options, cancelled, message, rows)
        : m_session->GetFiles(paths, {}, 0, locals, options, cancelled, message, rows);
    return OutcomeOfRows(result, message, rows);
}

// choice: 0 keeps a changed copy, 1 replaces it by the server's version.
Outcome ModelClient::RunCheckOut(const Action& action)
{
    CGetOptions options;
    options.compareMode = action.compareMode;
    // Either value settles a changed copy beforehand, unlike in RunGet, where the question is
    // asked.
    options.modifiedFileAction = action.choice == 0 ? ModifiedFileAction::Skip : ModifiedFileAction::Replace;
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    const int result = m_session->CheckOutFiles(
        ServerPaths(action), {}, 0, LocalPaths(action), 0, QString(), 0, options, cancelled, message, rows);
    return OutcomeOfRows(result, message, rows);
}

// choice: bit 0 keeps the file checked out; bit 1 undoes an unchanged file instead of sending it.
Outcome ModelClient::RunCheckIn(const Action& action)
{
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    // choice 0 passes 0 and 2, choice 1 passes 1 and 2, and choice 2 passes 0 and 3.
    const int result = m_session->CheckInFiles(ServerPaths(action), {}, 0, LocalPaths(action),
        action.choice & 1, 0, action.compareMode, 0, 1, 0, (action.choice & 2) != 0 ? 3 : 2,
        QStringLiteral("model"), cancelled, message, rows);
    return OutcomeOfRows(result, message, rows);
}

// choice: UndoLocalCopy (Leave, Replace, Delete).
Outcome ModelClient::RunUndo(const Action& action)
{
    CGetOptions options;
    options.compareMode = action.compareMode;
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    const int result = m_session->UndoCheckOutFiles(ServerPaths(action), {}, 0, LocalPaths(action),
        action.choice, Answer::Yes, 1, options, cancelled, message, rows);
    return OutcomeOfRows(result, message, rows);
}

// choice: 1 preserves the check out and the copy.
Outcome ModelClient::RunShelve(const Action& action)
{
    int cancelled = 0;
    QString message;
    COperationResultArray rows;
    // The shelf is named after the version field, so version 7 gives "shelf-7". This shelves the
    // one file in action.name and always from kProject.
    const int result = m_session->ShelveFiles(QStringLiteral("shelf-%1").arg(action.version),
        {kProject + u'/' + action.name}, {WorkPath(action.name)}, {action.itemId}, QStringLiteral("parked"),
        action.choice, 1, UndoLocalCopy::Replace, Answer::Yes, action.compareMode, 0, 1, 0, cancelled,
        message, rows);
    return OutcomeOfRows(result, message, rows);
}

// choice: bit 0 preserves the shelveset; the rest is the ModifiedFileAction for a changed copy.
Outcome ModelClient::RunUnshelve(const Action& action)
{
    CShelvesetRecordArray shelvesets;
    int cancelled = 0;
    QString message;
    // The user's shelvesets are fetched first because unshelving needs the item list of the
    // record. Failing here gives -2 and an id not in the list gives -3, so the two can be told
    // apart.
    if (m_session->GetShelvesets(m_spec.user, shelvesets, cancelled, message) != 0)
        return {-2, message, {}};
    for (const CShelvesetRecord& s : shelvesets) {
        if (s.shelvesetId != action.shelvesetId)
            continue;
        COperationResultArray rows;
        // With choice 5, bit 0 is 1 and preserves the shelveset, and 5 >> 1 = 2 is passed as the
        // action for a changed copy.
        const int result = m_session->UnshelveFiles(s.shelvesetId, s.items, {}, action.choice & 1,
            action.choice >> 1, action.compareMode, 0, 0, cancelled, message, rows);
        return OutcomeOfRows(result, message, rows);
    }
    return {-3, QStringLiteral("no such shelveset"), {}};
}

Outcome ModelClient::RunRollback(const Action& action)
{
    int cancelled = 0;
    QString message;
    const int result = m_session->Rollback(
        kProject + u'/' + action.name, 0, 0, action.version, QStringLiteral("model"), cancelled, message);
    // There are no rows, so Completed goes by the result alone.
    return {result, message, {}};
}

// As the Rename dialog does it: on the file as the refreshed file list shows it, with the id the
// directory cache keeps for it. A cancel without a code of its own fails as -4.
Outcome ModelClient::RunRename(const Action& action)
{
    CDirectoryCache& cache = m_session->GetDirectoryCache();
    const uint64_t projectId = cache.GetProjectId(kProject);
    int cancelled = 0;
    QString message;
    // An id of 0 means the cache knows none, and the flag after it tells the call whether the id
    // counts. The refresh comes before GetFileId below, so that the id is read from an up to date
    // list.
    int result = m_session->RefreshProject(kProject, projectId, projectId != 0 ? 1 : 0, cancelled, message);
    if (!OperationSucceeded(result, cancelled))
        return {result != 0 ? result : -4, message, {}};
    const QString path = kProject + u'/' + action.name;
    const uint64_t id = cache.GetFileId(path);
    result = m_session->RenameFile(path, id, id != 0 ? 1 : 0, action.newName, cancelled, message);
    // A result of 7 stays 7; a result of 0 that still doesn't count as success, as after a cancel,
    // becomes -4, so it can't pass for a completed step.
    return {OperationSucceeded(result, cancelled) ? 0 : (result != 0 ? result : -4), message, {}};
}

// As the Share and Branch dialogs do it: on the file as the refreshed file lists show it, with the ids
// the directory cache keeps. A cancel without a code of its own fails as -4.
Outcome ModelClient::RunShare(const Action& action)
{
    CDirectoryCache& cache = m_session->GetDirectoryCache();
    int cancelled = 0;
    QString message;
    // Both lists are needed: a share reads the file's id from one project and the target's id from
    // the other. The first refresh that fails ends the step.
    for (const QString& project : {kProject, kOtherProject}) {
        const uint64_t projectId = cache.GetProjectId(project);
        const int result
            = m_session->RefreshProject(project, projectId, projectId != 0 ? 1 : 0, cancelled, message);
        if (!OperationSucceeded(result, cancelled))
            return {result != 0 ? result : -4, message, {}};
    }
    // choice 0 shares the file from kProject into kOtherProject; any other value branches it.
    if (action.choice == 0) {
        const QString path = kProject + u'/' + action.name;
        const uint64_t id = cache.GetFileId(path);
        const uint64_t targetId = cache.GetProjectId(kOtherProject);
        const int result = m_session->ShareFiles(kOtherProject, targetId, targetId != 0 ? 1 : 0, 0, {path},
            {id}, id != 0 ? 1 : 0, QStringLiteral("model"), cancelled, message);
        return {OperationSucceeded(result, cancelled) ? 0 : (result != 0 ? result : -4), message, {}};
    }
    // Once shared, the file is in both projects, and otherProject picks the one whose copy is
    // branched.
    const QString path = (action.otherProject ? kOtherProject : kProject) + u'/' + action.name;
    const uint64_t id = cache.GetFileId(path);
    COperationResultArray rows;
    const int result = m_session->BranchFiles(
        {path}, {id}, id != 0 ? 1 : 0, QStringLiteral("model"), cancelled, message, rows);
    // Branching reports rows, so a failed file shows in the outcome even when the overall result
    // is 0; the share above has just one code.
    return OutcomeOfRows(result, message, rows);
}

} // namespace model
