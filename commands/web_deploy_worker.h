#pragma once

#include "commands/item_command_router.h"
#include "foundation/shared_records.h"
#include "operations/operation_records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CClientOptions;
class CDirectoryCache;
class CProgressRunner;
class CRegistryStore;
class CSecretStore;
class IKeyboardState;
class QWidget;

// One pair of item and deploy location, as the Deploy dialog lists it. group is the deploy location's
// index (Web Deploy) or the web project's index among those met (a list of paths).
struct CDeployTarget
{
    int group = 0;
    QString webRoot;
    QString target; // where the item goes
    QString item; // the item's server path
    int local = 0; // 1 a local folder, 0 an FTP server
    QString deployPath;
    int askLogin = 0;
};
using CDeployTargetArray = std::vector<CDeployTarget>;

// The FTP login of one deploy location: anonymous, or a user name and a password.
struct CFtpLogin
{
    int anonymous = 1;
    QString userName;
    QString password;
};

// The runner's deploy request, with the runner's own parameters; returns the operation's result (0
// success). The program forwards it to the progress runner; tests record it. User-interface thread;
// the call blocks while the operation runs.
class IDeployRunner
{
public:
    virtual ~IDeployRunner() = default;
    virtual int DeployItem(const QString& webRoot, const QString& deployPath, const QStringList& items,
        const std::vector<uint64_t>& ids, int anonymous, const QString& userName, const QString& password,
        int makeWritable, int& cancelled, QString& message)
        = 0;
};

class CProgressDeployRunner : public IDeployRunner
{
public:
    explicit CProgressDeployRunner(CProgressRunner& runner)
        : m_runner(runner)
    { }
    int DeployItem(const QString& webRoot, const QString& deployPath, const QStringList& items,
        const std::vector<uint64_t>& ids, int anonymous, const QString& userName, const QString& password,
        int makeWritable, int& cancelled, QString& message) override;

private:
    CProgressRunner& m_runner;
};

// The deploy's questions to the user. The dialogs layer implements them; tests script them.
// User-interface thread, modal.
class IDeployDialogs
{
public:
    virtual ~IDeployDialogs() = default;
    // The Deploy dialog over the sorted targets (items name the caption); makeWritable holds the
    // default and receives the choice. False on anything but OK; else chosen holds the checked targets.
    virtual bool ChooseTargets(const CDeployTargetArray& targets, const QStringList& items, int& makeWritable,
        CDeployTargetArray& chosen, QWidget* parent)
        = 0;
    // The FTP login of the server; false on Cancel.
    virtual bool AskFtpLogin(const QString& server, CFtpLogin& login, QWidget* parent) = 0;
    // Before a user name and password go out over a session that is not encrypted: true sends them.
    virtual bool ConfirmUnencryptedFtpLogin(const QString& server, QWidget* parent) = 0;
};

struct CWebDeployContext
{
    // The session's directory cache, or null while an operation runs.
    std::function<CDirectoryCache*()> cache;
    IDeployRunner* runner = nullptr;
    IDeployDialogs* dialogs = nullptr;
    CRegistryStore* userHive = nullptr;
    CSecretStore* secrets = nullptr;
    const IKeyboardState* keyboard = nullptr;
    // True while the session to the server is encrypted by SSL.
    std::function<bool()> sessionEncrypted;
    QWidget* mainWindow = nullptr;
};

// Web Deploy: copies repository items of a web project (or of a project below one) to each deploy
// location of that web project, through one deploy request per location. The Deploy dialog is shown
// while Shift is held or the option "Command On Tree Deploy" is on; an FTP location that asks for a
// login asks before its request (Cancel skips that location), and a named login over a session that
// is not encrypted is sent only when the user agrees (default No). Items outside any web project, and
// items whose names could lead the target out of the deploy folder, are left out without a word; a
// failing request is the operation's to report, and the next location still follows.
// User-interface thread, between operations.
class CWebDeployWorker
{
public:
    explicit CWebDeployWorker(CWebDeployContext context);

    // The Web Deploy command on the selection: the selected files of the list, or the project.
    void DeploySelection(const CItemSelection& selection);
    // Server paths of files handed in by another window.
    void DeployFiles(const QStringList& paths, QWidget* parent);
    // After a check in, when "Deploy Files After Check In" is on: the rows that were checked in.
    void DeployCheckedInFiles(const COperationResultArray& results, QWidget* parent);

private:
    // One deploy request to the location; skipped when its login is declined.
    void DeployToLocation(const QString& webRoot, const CWebProjectEntry& location, const QStringList& items,
        const std::vector<uint64_t>& ids, int makeWritable, QWidget* parent);
    bool AskLogin(const CWebProjectEntry& location, CFtpLogin& login, QWidget* parent);
    bool ShowDialog(const CClientOptions& options) const;
    CClientOptions LoadOptions() const;

    CWebDeployContext m_context;
};

// Inserts the target into the list kept sorted by target text (case ignored): before the first target
// whose text is equal or greater, else at the end.
void InsertSortedTarget(CDeployTargetArray& targets, CDeployTarget target);
