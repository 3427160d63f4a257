/*
 * Loads and saves the client's options through one table, Rows(), in which each row names a
 * registry value, its stored form, its default and the member that holds it. Load and Save walk
 * the table and pass each row to LoadRow or SaveRow, which switch on the form; the proxy password,
 * file types and columns have methods of their own. The proxy password takes a separate path: its
 * registry value is written empty, while the password goes to the keyring under a name built from
 * the current proxy members. Load must come first for the older single keyring entry to be found,
 * because it records which proxy that entry belongs to.
 */
#include "workspace/client_options.h"

#include "foundation/completed_message.h"
#include "foundation/registry_helpers.h"
#include "platform/registry_store.h"
#include "platform/secret_store.h"

#include <QMetaObject>

#include <stdexcept>

namespace {

// Keyring entry of the one proxy password remembered before passwords were kept per proxy account.
const QString LegacyProxyPasswordSecret = QStringLiteral("Proxy Password");

// Moves the single entry of an older setup to the account it was typed for.
void MoveLegacyProxyPassword(CSecretStore& secrets, const QString& account, const QString& password)
{
    // The old entry goes only once the new one is stored; in the other order a failed store would
    // lose the password.
    if (secrets.StoreSecret(account, password).status == SecretStatus::Ok)
        secrets.DeleteSecret(LegacyProxyPasswordSecret);
}

// NotFound is not in this list: there the keyring did answer, and the user needs no message about
// a password that was simply never stored.
bool Unanswered(const SecretResult& result)
{
    return result.status == SecretStatus::NoKeyring || result.status == SecretStatus::Failed;
}

// How a row's value is stored, and so which member or array slot it uses. A new form needs a case
// in both LoadRow and SaveRow.
enum class Form {
    Text,
    Bool,
    Word,
    Number,
    IntText,
    ProxyPassword,
    ListDialog,
    TreeDialog,
    FileTypes,
    Columns
};

struct EnumWord
{
    int number;
    const char* word;
};

// Reading and writing have separate fallbacks, and they need not agree. With UnchangedWords an
// unknown stored word loads as 0 (Cancel), while an unknown number such as 9 is saved as
// "UndoCheckOut".
struct Enumeration
{
    std::vector<EnumWord> words;
    int unmatched; // the number of a stored word that matches none
    const char* fallbackWord; // written for a number outside the table
};

const Enumeration DoubleClickWords {{{0, "Ask"}, {1, "View"}, {2, "Edit"}}, 0, "Ask"};
const Enumeration UnchangedWords {
    {{0, "Cancel"}, {1, "Ask"}, {2, "CheckIn"}, {3, "UndoCheckOut"}}, 0, "UndoCheckOut"};
const Enumeration VisualMergeWords {
    {{0, "Visual Merge"}, {1, "Manual Merge"}, {2, "Visual Merge Only When Has Conflict"}}, 2,
    "Visual Merge Only When Has Conflict"};
const Enumeration FileModifiedWords {
    {{0, "Cancel"}, {1, "Ask"}, {2, "Replace"}, {3, "Skip"}, {4, "Merge"}}, 0, "Ask"};
const Enumeration FileTimeWords {{{0, "Current"}, {1, "Modification"}, {2, "Check In"}}, 0, "Current"};
const Enumeration EolWords {{{0, "Native"}, {1, "Windows"}, {2, "Unix"}, {3, "Mac"}}, 0, "Native"};
// The fallback for an unknown word is also distinct from the row's default: "Compare Files by"
// defaults to "Checksum", which loads as 1, but an unrecognized word loads as 0.
const Enumeration CompareByWords {{{0, "Time"}, {1, "Checksum"}}, 0, "Checksum"};
const Enumeration ProxyTypeWords {{{0, "NoProxy"}, {1, "socks4"}, {2, "socks5"}, {3, "http"}}, 0, "NoProxy"};
const Enumeration ConnectionWords {
    {{0, "Local Connection"}, {1, "Broadband Connection"}, {2, "Narrowband Connection"}}, 1,
    "Broadband Connection"};
// The reconcile tables use the shared ReconcileAction numbers, so they have gaps and a number is
// not an index into words. Here 1 is no entry and would be saved as "Get".
const Enumeration NotInFolderWords {{{0, "Ignore"}, {3, "Get"}}, 3, "Get"};
const Enumeration NotInProjectWords {
    {{0, "Ignore"}, {1, "Add to Project"}, {2, "Delete from Folder"}}, 0, "Ignore"};
const Enumeration HaveCheckedOutWords {
    {{0, "Ignore"}, {3, "Get"}, {4, "Check In"}, {5, "Undo Check Out"}}, 4, "Check In"};
const Enumeration NotCheckedOutWords {{{0, "Ignore"}, {3, "Get"}}, 3, "Get"};

// Case is ignored, so "VIEW" in the double-click table gives 1 just as "View" does. The words are
// the stored format: changing one makes values already saved fall to unmatched.
int NumberOfWord(const Enumeration& enumeration, const QString& word)
{
    for (const EnumWord& entry : enumeration.words) {
        if (word.compare(QLatin1String(entry.word), Qt::CaseInsensitive) == 0)
            return entry.number;
    }
    return enumeration.unmatched;
}

QString WordOfNumber(const Enumeration& enumeration, int number)
{
    for (const EnumWord& entry : enumeration.words) {
        if (entry.number == number)
            return QLatin1String(entry.word);
    }
    return QLatin1String(enumeration.fallbackWord);
}

} // namespace

// Describes one option. Text rows set the text pointer; Bool, Word, Number and IntText rows set
// the number pointer; the other forms leave both null and must not be dereferenced through them.
// Only Word rows use defaultText and enumeration.
struct CClientOptions::OptionRow
{
    const char* name;
    Form form;
    int CClientOptions::*number = nullptr;
    QString CClientOptions::*text = nullptr;
    int defaultNumber = 0;
    const char* defaultText = "";
    const Enumeration* enumeration = nullptr;
    int blockIndex = 0;
};

// Every option in reading order, with its stored form and default.
const std::vector<CClientOptions::OptionRow>& CClientOptions::Rows()
{
    using C = CClientOptions;
    auto text = [](const char* name, QString C::*member) {
        return OptionRow {name, Form::Text, nullptr, member};
    };
    auto flag = [](const char* name, int C::*member, int def) {
        return OptionRow {name, Form::Bool, member, nullptr, def};
    };
    // The row keeps the address of the enumeration, so the argument must outlive the table. The
    // namespace-level constants do; a temporary would leave a dangling pointer.
    auto word = [](const char* name, int C::*member, const char* def, const Enumeration& e) {
        return OptionRow {name, Form::Word, member, nullptr, 0, def, &e};
    };
    auto number = [](const char* name, int C::*member, int def) {
        return OptionRow {name, Form::Number, member, nullptr, def};
    };
    auto colour = [](const char* name, int C::*member, int def) {
        return OptionRow {name, Form::IntText, member, nullptr, def};
    };
    // The flag lives in one of the two dialog arrays, so the row carries a slot from 0 to 3 in
    // place of a member pointer. The slot decides the meaning, not the row's position: "Command On
    // List Get Latest" comes last of its block but uses slot 0. These flags default to 1.
    auto dialog = [](const char* name, Form block, int index) {
        return OptionRow {name, block, nullptr, nullptr, 1, "", nullptr, index};
    };
    // Built once, on the first call, and shared by all objects; it holds member pointers, not
    // values, so it is not tied to any instance.
    static const std::vector<OptionRow> rows {
        text("Temp Directory", &C::m_tempDirectory),
        word("Double Click On File", &C::m_doubleClickOnFile, "Ask", DoubleClickWords),
        word("Check In Unchanged Files", &C::m_checkInUnchangedFiles, "UndoCheckOut", UnchangedWords),
        word("Use Visual Merge", &C::m_visualMergeMode, "Visual Merge Only When Has Conflict",
            VisualMergeWords),
        flag("Delta Transfer", &C::m_deltaTransfer, 0),
        flag("Default Source Control Provider", &C::m_defaultSourceControlProvider, 0),
        flag("Recursive", &C::m_recursive, 0),
        flag("Rollback Whole Transaction if Error", &C::m_rollbackWholeTransaction, 0),
        flag("Ignore EOL", &C::m_ignoreEol, 0),
        flag("Ignore Case", &C::m_ignoreCase, 0),
        flag("Show Identical Files", &C::m_showIdenticalFiles, 0),
        flag("Ignore Whitespace", &C::m_ignoreWhitespace, 0),
        flag("Ignore Tabstop", &C::m_ignoreTabstop, 0),
        text("Diff File Arguments", &C::m_diffFileArguments),
        text("Merge Two File Arguments", &C::m_mergeTwoFileArguments),
        text("Merge Three File Arguments", &C::m_mergeThreeFileArguments),
        word("File Modified", &C::m_fileModifiedAction, "Ask", FileModifiedWords),
        word("Set File Time", &C::m_setFileTime, "Current", FileTimeWords),
        word("EOL", &C::m_eolStyle, "Native", EolWords),
        number("Server Based Time Zone Offset", &C::m_serverTimeZoneOffset, 0),
        word("Compare Files by", &C::m_compareFilesBy, "Checksum", CompareByWords),
        flag("Always Keep Checkout", &C::m_alwaysKeepCheckout, 0),
        flag("Remove Local After Checkin", &C::m_removeLocalAfterCheckin, 0),
        flag("Remove Local After Delete", &C::m_removeLocalAfterDelete, 0),
        flag("Read Only Flag For Not Checkout", &C::m_readOnlyFlagForNotCheckout, 1),
        flag("Undo Check Out Changed File", &C::m_undoCheckOutChangedFile, 1),
        flag("Check Socket Valid", &C::m_checkSocketValid, 0),
        flag("Deploy Files After Check In", &C::m_deployFilesAfterCheckIn, 1),
        word("Proxy Type", &C::m_proxyType, "NoProxy", ProxyTypeWords),
        text("Proxy Server", &C::m_proxyServer),
        number("Proxy Port", &C::m_proxyPort, 8080),
        text("Proxy User", &C::m_proxyUser),
        OptionRow {"Proxy Password", Form::ProxyPassword},
        colour("Normal Text", &C::m_normalTextColor, 0),
        colour("Missing Text", &C::m_missingTextColor, 8421504),
        colour("Old Text", &C::m_oldTextColor, 0),
        colour("Modified Text", &C::m_modifiedTextColor, 0),
        colour("Unknown Text", &C::m_unknownTextColor, 0),
        flag("Auto Refresh", &C::m_autoRefresh, 0),
        number("Auto Refresh Time", &C::m_autoRefreshTime, 5),
        number("Lines In Status Window", &C::m_linesInStatusWindow, 500),
        dialog("Command On List Checkout", Form::ListDialog, 1),
        dialog("Command On List Undo Checkout", Form::ListDialog, 2),
        dialog("Command On List Edit And View", Form::ListDialog, 3),
        dialog("Command On List Get Latest", Form::ListDialog, 0),
        dialog("Command On Tree Get Latest", Form::TreeDialog, 0),
        dialog("Command On Tree Checkout", Form::TreeDialog, 1),
        dialog("Command On Tree Undo Checkout", Form::TreeDialog, 2),
        dialog("Command On Tree Deploy", Form::TreeDialog, 3),
        text("View File Arguments", &C::m_viewFileArguments),
        text("Editor And Viewer", &C::m_editorAndViewer),
        text("Compare Tool", &C::m_compareTool),
        flag("Request Exclusive Locks", &C::m_requestExclusiveLocks, 1),
        OptionRow {"File Types Exclude", Form::FileTypes},
        word("Connection type", &C::m_connectionType, "Broadband Connection", ConnectionWords),
        OptionRow {"FileListColumns", Form::Columns},
        number("IDE File Status Expired Time", &C::m_ideFileStatusExpiredTime, 20),
        flag("Show Login Log When Login", &C::m_showLoginLogWhenLogin, 1),
        word("Reconcile Files Not In Working Folder", &C::m_reconcileNotInWorkingFolder, "Get",
            NotInFolderWords),
        word("Reconcile Files Not In Project", &C::m_reconcileNotInProject, "Ignore", NotInProjectWords),
        word("Reconcile Files Have Checked Out", &C::m_reconcileHaveCheckedOut, "Check In",
            HaveCheckedOutWords),
        word("Reconcile Files Not Checked Out", &C::m_reconcileNotCheckedOut, "Get", NotCheckedOutWords),
        flag("Show Files Only In Compare Location", &C::m_showFilesOnlyInCompareLocation, 1),
        flag("Show Files Only In To Location", &C::m_showFilesOnlyInToLocation, 1),
        flag("Show Files Diff In Both Places", &C::m_showFilesDiffInBothPlaces, 1),
        flag("Show Files Same In Both Places", &C::m_showFilesSameInBothPlaces, 1),
    };
    return rows;
}

CClientOptions::CClientOptions()
    : CClientOptions(CRegistryStore::CurrentUser(), CSecretStore::Keyring())
{ }

// Both stores are kept as plain pointers and are not owned. They must outlive this object, its
// copies and a keyring read still in progress.
CClientOptions::CClientOptions(CRegistryStore& root, CSecretStore& secrets)
    : m_root(&root)
    , m_secrets(&secrets)
{ }

CClientOptions::~CClientOptions() = default;

int CClientOptions::Load(QString& status)
{
    int ok = 1;
    // A failed row does not stop the loop, so one unreadable value does not keep the remaining
    // options from being loaded.
    for (const OptionRow& row : Rows()) {
        if (!LoadRow(row))
            ok = 0;
    }
    // Taken after the loop because the name needs the proxy type, server, port and user, which are
    // separate rows. Save does not update it: it stays the proxy of the last Load.
    m_loadedProxyAccount = ProxyAccount();
    status = ok ? CompletedMessage() : QStringLiteral("Error occured while reading option data");
    return ok;
}

int CClientOptions::Save(QString& status)
{
    // The key is created before its values are written. If that fails the result is already 0, but
    // the rows are still tried.
    int ok = RegEnsureKey(*m_root, ExplorerSettingsKey);
    for (const OptionRow& row : Rows()) {
        if (!SaveRow(row))
            ok = 0;
    }
    status = ok ? CompletedMessage() : QStringLiteral("Error occured while saving option data");
    return ok;
}

// Returns the success of the one read as 1 or 0. The row's form decides which of its fields are
// looked at, so a row with the wrong form could dereference a null member pointer.
int CClientOptions::LoadRow(const OptionRow& row)
{
    const QString name = QLatin1String(row.name);
    const QString& key = ExplorerSettingsKey;
    switch (row.form) {
    case Form::Text:
        return RegReadString(*m_root, key, name, this->*row.text, QString());
    case Form::Bool:
        return RegReadBool(*m_root, key, name, this->*row.number, row.defaultNumber);
    case Form::IntText:
        return RegReadInt(*m_root, key, name, this->*row.number, row.defaultNumber);
    case Form::Number: {
        uint32_t value = 0;
        const int ok = RegReadDword(*m_root, key, name, value, static_cast<uint32_t>(row.defaultNumber));
        // The registry value is unsigned and the member signed; the cast pair keeps negative
        // numbers. An offset of -60 is saved as 4294967236 and comes back as -60.
        this->*row.number = static_cast<int>(value);
        return ok;
    }
    case Form::Word: {
        QString word;
        const int ok = RegReadString(*m_root, key, name, word, QLatin1String(row.defaultText));
        // The default is a word as well and passes through the same table as a stored one: for
        // "File Modified", "Ask" becomes 1.
        this->*row.number = NumberOfWord(*row.enumeration, word);
        return ok;
    }
    case Form::ListDialog:
        return RegReadBool(*m_root, key, name, m_listCommandDialogs[row.blockIndex], row.defaultNumber);
    case Form::TreeDialog:
        return RegReadBool(*m_root, key, name, m_treeCommandDialogs[row.blockIndex], row.defaultNumber);
    case Form::ProxyPassword:
        return LoadProxyPassword();
    case Form::FileTypes:
        return LoadFileTypeGroups();
    case Form::Columns:
        return LoadFileListColumns();
    }
    // Each Form returns inside the switch. One added without a case would end here and make Load
    // report an error.
    return 0;
}

// The counterpart of LoadRow: each form must be written with the type that LoadRow reads, or the
// option will not survive a round trip.
int CClientOptions::SaveRow(const OptionRow& row)
{
    const QString name = QLatin1String(row.name);
    const QString& key = ExplorerSettingsKey;
    switch (row.form) {
    case Form::Text:
        return RegWriteString(*m_root, key, name, this->*row.text);
    case Form::Bool:
        return RegWriteBool(*m_root, key, name, this->*row.number);
    case Form::IntText:
        return RegWriteInt(*m_root, key, name, this->*row.number);
    case Form::Number:
        return RegWriteDword(*m_root, key, name, static_cast<uint32_t>(this->*row.number));
    case Form::Word:
        // The setters do not check ranges, so a number outside the table is replaced here. A
        // double-click value of 7 is saved as "Ask" and loads as 0, while the member keeps 7.
        return RegWriteString(*m_root, key, name, WordOfNumber(*row.enumeration, this->*row.number));
    case Form::ListDialog:
        return RegWriteBool(*m_root, key, name, m_listCommandDialogs[row.blockIndex]);
    case Form::TreeDialog:
        return RegWriteBool(*m_root, key, name, m_treeCommandDialogs[row.blockIndex]);
    case Form::ProxyPassword:
        return SaveProxyPassword();
    case Form::FileTypes:
        return SaveFileTypeGroups();
    case Form::Columns:
        return SaveFileListColumns();
    }
    return 0;
}

int CClientOptions::LoadProxyPassword()
{
    // The settings file keeps the value empty; a password found there was written by an older setup
    // and moves to the keyring at the next Save.
    QString stored;
    const int ok
        = RegReadString(*m_root, ExplorerSettingsKey, QStringLiteral("Proxy Password"), stored, QString());
    // An empty value leaves the password members alone and the keyring is not asked, so Load does
    // not wait for an unlock. With a password found, the changed flag makes GetProxyPassword
    // return it at once and Save store it.
    if (!stored.isEmpty()) {
        m_proxyPassword = stored;
        m_proxyPasswordKnown = true;
        m_proxyPasswordChanged = true;
    }
    return ok;
}

int CClientOptions::SaveProxyPassword()
{
    // Written on each Save, before the keyring is involved, so that no password stays in the
    // settings. Only this write decides the return value; a keyring failure does not make Save
    // report an error.
    const int ok = RegWriteString(*m_root, ExplorerSettingsKey, QStringLiteral("Proxy Password"), QString());
    // Without this check, saving an unrelated option such as a colour would reach for the keyring
    // and could make the user unlock it.
    if (!m_proxyPasswordChanged)
        return ok;
    const QString account = ProxyAccount();
    // Starts as Ok so that the branches with nothing to store or delete count as done and clear
    // the changed flag below.
    SecretResult result {SecretStatus::Ok, {}, {}};
    if (!m_proxyPassword.isEmpty()) {
        // A password without a proxy to go to is not kept.
        if (!account.isEmpty())
            result = m_secrets->StoreSecret(account, m_proxyPassword);
    } else {
        // Switching the proxy off forgets the password of the proxy it had.
        const QString forgotten = account.isEmpty() ? m_loadedProxyAccount : account;
        if (!forgotten.isEmpty())
            result = m_secrets->DeleteSecret(forgotten);
        // The old single entry belongs to the loaded proxy and has to go along with its password;
        // otherwise GetProxyPassword would fall back to it and bring the removed password back.
        // Two empty names match too, so it is also deleted when neither the loaded nor the current
        // options name a proxy.
        if (forgotten == m_loadedProxyAccount)
            m_secrets->DeleteSecret(LegacyProxyPasswordSecret);
    }
    // NotFound is success for a delete: the password is gone either way. After any other status
    // the changed flag stays set, so a later Save of this object tries again. Only a password that
    // could not be stored leaves a message; a failed delete does not.
    if (result.status == SecretStatus::Ok || result.status == SecretStatus::NotFound)
        m_proxyPasswordChanged = false;
    else if (!m_proxyPassword.isEmpty())
        m_keyringMessage = result.message;
    return ok;
}

QString CClientOptions::ProxyPasswordSecretName(
    int type, const QString& server, int port, const QString& user)
{
    // Host names do not depend on case, so "Gate" and " gate " share one entry. The user name is
    // only trimmed and keeps its case.
    const QString host = server.trimmed().toLower();
    // Also guards the array below: only types 1 to 3 get through, giving indexes 0 to 2.
    if (type < ClientOption::ProxySocks4 || type > ClientOption::ProxyHttp || host.isEmpty())
        return {};
    static const char* const kinds[] = {"Socks4", "Socks5", "Http"};
    // Type 3, host "Gate", port 8080 and user "ann" give "Proxy Password Http ann@gate:8080". One
    // arg call fills all four places together, so a "%3" inside a user name is not replaced in
    // turn. Changing this format would leave stored passwords unreachable.
    return QStringLiteral("Proxy Password %1 %2@%3:%4")
        .arg(QLatin1String(kinds[type - 1]), user.trimmed(), host, QString::number(port));
}

// Worked out from the members at each call, so a proxy setter changes the account at once and
// thereby outdates a password cached for the old one.
QString CClientOptions::ProxyAccount() const
{
    return ProxyPasswordSecretName(m_proxyType, m_proxyServer, m_proxyPort, m_proxyUser);
}

QString CClientOptions::GetProxyPassword() const
{
    // A password set but not yet saved wins whatever proxy the options name, so it does not matter
    // whether the caller sets the password or the proxy first.
    if (m_proxyPasswordChanged)
        return m_proxyPassword;
    const QString account = ProxyAccount();
    if (m_proxyPasswordKnown && m_proxyPasswordAccount == account)
        return m_proxyPassword;
    // The cached password belongs to another proxy; cleared here, it cannot be returned for this
    // one when the read finds nothing.
    m_proxyPassword.clear();
    if (!account.isEmpty()) {
        SecretResult result = m_secrets->ReadSecret(account);
        // The old entry does not say which proxy it was for, so it is tried only for the proxy
        // that was loaded. Its result replaces the first one, and the checks below handle both
        // alike.
        if (result.status == SecretStatus::NotFound && account == m_loadedProxyAccount) {
            result = m_secrets->ReadSecret(LegacyProxyPasswordSecret);
            if (result.status == SecretStatus::Ok)
                MoveLegacyProxyPassword(*m_secrets, account, result.secret);
        }
        if (result.status == SecretStatus::Ok)
            m_proxyPassword = result.secret;
        else if (Unanswered(result))
            m_keyringMessage = result.message;
    }
    // Set even when nothing was found or the keyring gave no answer, so repeated calls for the
    // same proxy return empty without asking or prompting again.
    m_proxyPasswordKnown = true;
    m_proxyPasswordAccount = account;
    return m_proxyPassword;
}

// Follows the same order as GetProxyPassword but hands the result to done only. It fills neither
// the cached password nor the keyring message, so a later GetProxyPassword still asks the keyring
// itself.
void CClientOptions::ReadProxyPasswordAsync(QObject* context, PasswordCallback done) const
{
    const QString account = ProxyAccount();
    if (m_proxyPasswordChanged || (m_proxyPasswordKnown && m_proxyPasswordAccount == account)
        || account.isEmpty()) {
        const QString known = m_proxyPasswordChanged || m_proxyPasswordKnown ? m_proxyPassword : QString();
        // Queued even though the answer is at hand, so done does not run before this method
        // returns and callers see the same order of events in each case.
        QMetaObject::invokeMethod(
            context, [done, known] { done(known, QString()); }, Qt::QueuedConnection);
        return;
    }
    // Captures only done, not this, because the options object may be gone by the time the keyring
    // answers. NotFound gives an empty password and an empty message.
    const auto answer = [done](const SecretResult& result) {
        done(result.status == SecretStatus::Ok ? result.secret : QString(),
            Unanswered(result) ? result.message : QString());
    };
    if (account != m_loadedProxyAccount) {
        m_secrets->ReadSecretAsync(account, context, answer);
        return;
    }
    // The stored proxy may still have its password in the old single entry.
    CSecretStore* secrets = m_secrets;
    // The store pointer is copied to a local so that the callbacks can reach it without this
    // object. The second read starts inside the first one's callback, since it is needed only
    // after a NotFound.
    m_secrets->ReadSecretAsync(
        account, context, [secrets, context, account, answer](const SecretResult& result) {
            // A password found, or a keyring that did not answer, is final here; asking again for
            // the old entry could only repeat the failure or offer an outdated password.
            if (result.status != SecretStatus::NotFound) {
                answer(result);
                return;
            }
            secrets->ReadSecretAsync(
                LegacyProxyPasswordSecret, context, [secrets, account, answer](const SecretResult& legacy) {
                    if (legacy.status == SecretStatus::Ok)
                        MoveLegacyProxyPassword(*secrets, account, legacy.secret);
                    // The old entry's result is the final answer, whether or not moving it
                    // succeeded. If it is missing as well, done gets two empty strings.
                    answer(legacy);
                });
        });
}

// Touches only memory. No account is noted, because the password goes to whichever proxy the
// options name when Save runs.
void CClientOptions::SetProxyPassword(const QString& password)
{
    m_proxyPassword = password;
    m_proxyPasswordKnown = true;
    m_proxyPasswordChanged = true;
}

void CClientOptions::GetFileTypeGroup(int index, QString& name, QString& patterns) const
{
    // The list's own at() only asserts on a bad index, so the check turns it into an exception
    // that callers can catch.
    if (index < 0 || index >= m_fileTypeGroups.size())
        throw std::out_of_range("file-type group index out of range");
    name = m_fileTypeGroups.at(index).name;
    patterns = m_fileTypeGroups.at(index).patterns;
}

void CClientOptions::SetFileTypeGroup(const QString& name, const QString& patterns)
{
    // Searched from the end so that, among names equal but for case, the last is the one replaced.
    // The group keeps its position but takes the new spelling of the name.
    for (qsizetype i = m_fileTypeGroups.size() - 1; i >= 0; --i) {
        if (m_fileTypeGroups[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_fileTypeGroups[i] = {name, patterns};
            return;
        }
    }
    m_fileTypeGroups.append({name, patterns});
}

void CClientOptions::GetFileListColumns(std::vector<CFileListColumn>& columns)
{
    // The repair changes this object's own list, which is why the getter is not const; a following
    // Save writes the repaired list.
    if (!IsValidFileListColumns(m_fileListColumns))
        ResetFileListColumns();
    columns = m_fileListColumns;
}

int CClientOptions::IsValidFileListColumns(const std::vector<CFileListColumn>& columns)
{
    // The leading :: picks the free function; without it the name would find this member and call
    // itself without end.
    return ::IsValidFileListColumns(columns) ? 1 : 0;
}

int CClientOptions::LoadFileTypeGroups()
{
    QString text;
    // A failed read returns before parsing and leaves the current groups as they were, unlike
    // LoadFileListColumns, which parses the text it has either way.
    if (!RegReadString(*m_root, ExplorerSettingsKey, QStringLiteral("File Types Exclude"), text,
            QStringLiteral("All Files(*.*)")))
        return 0;
    m_fileTypeGroups = ParseFileTypeGroups(text);
    return 1;
}

int CClientOptions::SaveFileTypeGroups()
{
    return RegWriteString(*m_root, ExplorerSettingsKey, QStringLiteral("File Types Exclude"),
        FormatFileTypeGroups(m_fileTypeGroups));
}

int CClientOptions::LoadFileListColumns()
{
    QString text;
    const int ok = RegReadString(*m_root, ExplorerSettingsKey, QStringLiteral("FileListColumns"), text,
        QStringLiteral("<0,1><1,1><2,1><3,1,><4,0><5,0><6,0>"));
    // The parsed list is not checked here, so an invalid one stays in the member until
    // GetFileListColumns or SaveFileListColumns replaces it.
    m_fileListColumns = ParseFileListColumns(text);
    return ok;
}

int CClientOptions::SaveFileListColumns()
{
    // Needed although the getter checks too: SetFileListColumns accepts any list, and Save can run
    // without the getter having been called.
    if (!IsValidFileListColumns(m_fileListColumns))
        ResetFileListColumns();
    return RegWriteString(*m_root, ExplorerSettingsKey, QStringLiteral("FileListColumns"),
        FormatFileListColumns(m_fileListColumns));
}
