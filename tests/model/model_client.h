#pragma once

// One client of the model: a user's own state on disk (settings, cache folder with its records,
// temp folder, working folder) and, while it runs, a session logged in to the loopback server that
// runs the operations the windows run, on the calling thread. Questions are answered by the action's
// policy and written to a log the world reads after each step (a killed client's too).
#include "operations/idle_timed_client.h"
#include "platform/registry_store.h"
#include "tests/model/model_steps.h"
#include "tests/workspace/fake_secret_store.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace model {

struct ClientSpec
{
    QString label; // the tag of the lines its user writes through it
    QString user;
    QString password;
    QString home; // the client's own folder
    int connectionType = 0; // as the option says: 0 local, 1 broadband, 2 narrowband
    bool deltaTransfer = false;
    // The second project, into which files are shared, has a working folder of its own ("w2").
    bool otherProject = false;
};

// What one step asks of the client, with everything taken from the server already (ids, versions).
struct Action
{
    StepKind kind = StepKind::Get;
    QString name; // the file's name in $/Sample
    uint64_t itemId = 0;
    uint64_t version = 0; // history get, roll back
    int32_t shelvesetId = 0;
    int compareMode = 1; // 0 by time, 1 by checksum
    int choice = 0; // the kind's own option (see model_client.cpp)
    int replaceAnswer = 0; // Answer:: to the writable-file question
    bool mergeCompletedAnswer = true;
    int cancelAtLine = 0; // press Cancel when the n-th transfer line comes (0: never)
    int killAtRename = 0; // a child run dies just before its n-th rename (0: never)
    // A child run dies just before (1) or just after (2) the rename that replaces the working copy.
    int killAtCopyReplacement = 0;
    int killAtWrite = 0; // a child run dies just before its n-th call that writes to a file (0: never)
    QString newName; // a rename's
    // A step of several files: their names in $/Sample (name the first), and the answers to the
    // writable-file questions in turn (the last for any further), or the first for all.
    QStringList names;
    std::vector<int> replaceAnswers;
    bool applyToAll = false;
    // How a get or check in is run: on the files named (0), on the project $/Sample with its
    // sub-projects (1), or on the rows of the Pending Checkins list (2).
    int route = 0;
    QString folder; // a folder the user chose (a get into it), or "" for the working folder
    // The file through its path in the second project, into the working folder of that project. A
    // share step (kind Share) shares the file into it (choice 0) or branches the file at its path
    // there (choice 1, with otherProject) or in $/Sample (choice 1).
    bool otherProject = false;

    QStringList Names() const { return names.isEmpty() ? QStringList {name} : names; }

    QByteArray Serialize() const;
    static Action Parse(const QByteArray& text);
};

struct Outcome
{
    int result = -1;
    QString message;
    std::vector<int> rows; // each row's result
    bool Completed() const;
};

// An operation's result and rows as the model reads them: the rows' failures' texts joined to the message.
Outcome OutcomeOfRows(int result, const QString& message, const COperationResultArray& rows);

class ModelSession;

class ModelClient
{
public:
    ModelClient(ClientSpec spec, QString questionLog);
    ~ModelClient();

    const ClientSpec& Spec() const { return m_spec; }
    // A session started afresh from what is on disk, as the program's start makes it.
    bool Start(uint16_t port, QString& why);
    void Stop();
    bool Running() const { return m_session != nullptr; }
    Outcome Run(const Action& action);

    QString WorkPath(const QString& name) const;
    QString ChosenPath(const QString& name) const; // in the folder the user chooses for a get
    QString OtherWorkPath(const QString& name) const; // in the second project's working folder
    QString CacheFile() const;
    QString BasesFile() const;
    QString ShelvedFile() const;
    QString ControlFile() const;
    CRegistryStore& Store() { return *m_store; }
    FakeSecretStore& Secrets() { return m_secrets; }

private:
    QStringList ServerPaths(const Action& action) const;
    QStringList LocalPaths(const Action& action) const;
    Outcome RunGet(const Action& action, bool atVersion);
    Outcome RunCheckOut(const Action& action);
    Outcome RunCheckIn(const Action& action);
    Outcome RunUndo(const Action& action);
    Outcome RunShelve(const Action& action);
    Outcome RunUnshelve(const Action& action);
    Outcome RunRollback(const Action& action);
    Outcome RunRename(const Action& action);
    CIdleTimedClient& Session() const; // the running session
    // The project's roads (model_client_project.cpp).
    Outcome RunProjectGet(const Action& action);
    Outcome RunProjectCheckIn(const Action& action);
    Outcome RunPendingCheckIn(const Action& action);
    Outcome RunChosenFolderGet(const Action& action);
    Outcome RunAdd(const Action& action);
    Outcome RunDelete(const Action& action);
    Outcome RunRecover(const Action& action);
    Outcome RunShare(const Action& action);

    ClientSpec m_spec;
    QString m_questionLog;
    std::unique_ptr<CRegistryStore> m_store;
    FakeSecretStore m_secrets;
    std::unique_ptr<ModelSession> m_session;
    QString m_cacheFile; // the last session's, for the records while the client is down
};

} // namespace model
