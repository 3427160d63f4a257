#pragma once

#include "workspace/file_type_groups.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class CRegistryStore;
class CSecretStore;
class QObject;

// The command-dialog flags of one block, in the order Get Latest, Checkout, Undo Checkout, and Deploy
// (tree block) or Edit And View (list block).
using CCommandDialogFlags = std::array<int, 4>;

// Word values of the enumerated options (the number is what the member holds).
namespace ClientOption {
enum DoubleClickOnFile { DoubleClickAsk = 0, DoubleClickView = 1, DoubleClickEdit = 2 };
enum CheckInUnchangedFiles {
    UnchangedCancel = 0,
    UnchangedAsk = 1,
    UnchangedCheckIn = 2,
    UnchangedUndoCheckOut = 3
};
enum VisualMergeMode { VisualMerge = 0, ManualMerge = 1, VisualMergeOnConflict = 2 };
enum FileModifiedAction {
    ModifiedCancel = 0,
    ModifiedAsk = 1,
    ModifiedReplace = 2,
    ModifiedSkip = 3,
    ModifiedMerge = 4
};
enum SetFileTime { FileTimeCurrent = 0, FileTimeModification = 1, FileTimeCheckIn = 2 };
enum EolStyle { EolNative = 0, EolWindows = 1, EolUnix = 2, EolMac = 3 };
enum CompareFilesBy { CompareByTime = 0, CompareByChecksum = 1 };
enum ProxyType { NoProxy = 0, ProxySocks4 = 1, ProxySocks5 = 2, ProxyHttp = 3 };
enum ConnectionType { LocalConnection = 0, BroadbandConnection = 1, NarrowbandConnection = 2 };
// Reconcile actions shared by the four reconcile options; each admits only some of them.
enum ReconcileAction {
    ReconcileIgnore = 0,
    ReconcileAddToProject = 1,
    ReconcileDeleteFromFolder = 2,
    ReconcileGet = 3,
    ReconcileCheckIn = 4,
    ReconcileUndoCheckOut = 5,
};
} // namespace ClientOption

// Every user option of the client, one registry value each under the settings key of the user hive.
// Built on the caller's stack for one use: Load, read through the getters, and (to change options)
// set and Save, which writes every option back. Nothing is cached between objects.
//
// The proxy password is kept in the desktop keyring, never in the settings file, under the proxy
// type, host, port and user it was typed for (ProxyPasswordSecretName): it is offered for that proxy
// only. GetProxyPassword asks the keyring for the proxy the options name, Save stores a changed
// password for the proxy they name then. When no keyring answers, the password is not remembered and
// GetKeyringMessage gives the line to show the user. A keyring may wait for the user to unlock it, so
// the user-interface thread reads the password with ReadProxyPasswordAsync.
class CClientOptions
{
public:
    using PasswordCallback = std::function<void(const QString& password, const QString& keyringMessage)>;

    CClientOptions();
    // Tests and tools pass their own hive and keyring.
    CClientOptions(CRegistryStore& root, CSecretStore& secrets);
    virtual ~CClientOptions();
    CClientOptions(const CClientOptions&) = default;
    CClientOptions& operator=(const CClientOptions&) = default;

    // Reads every option; 1 and "Completed" when every read succeeded, else 0 and "Error occured while
    // reading option data". Every member holds a usable value either way.
    int Load(QString& status);
    // Writes every option; 1 and "Completed", else 0 and "Error occured while saving option data".
    int Save(QString& status);

#define KEYSTEAD_OPTION(Type, Stem, member)                                                                  \
    Type Get##Stem() const                                                                                   \
    {                                                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void Set##Stem(const Type& value)                                                                        \
    {                                                                                                        \
        member = value;                                                                                      \
    }

    KEYSTEAD_OPTION(QString, TempDirectory, m_tempDirectory)
    KEYSTEAD_OPTION(int, DoubleClickOnFile, m_doubleClickOnFile)
    KEYSTEAD_OPTION(int, CheckInUnchangedFiles, m_checkInUnchangedFiles)
    KEYSTEAD_OPTION(int, VisualMergeMode, m_visualMergeMode)
    KEYSTEAD_OPTION(int, DeltaTransfer, m_deltaTransfer)
    KEYSTEAD_OPTION(int, DefaultSourceControlProvider, m_defaultSourceControlProvider)
    KEYSTEAD_OPTION(int, Recursive, m_recursive)
    KEYSTEAD_OPTION(int, RollbackWholeTransaction, m_rollbackWholeTransaction)
    KEYSTEAD_OPTION(int, IgnoreEol, m_ignoreEol)
    KEYSTEAD_OPTION(int, IgnoreCase, m_ignoreCase)
    KEYSTEAD_OPTION(int, ShowIdenticalFiles, m_showIdenticalFiles)
    KEYSTEAD_OPTION(int, IgnoreWhitespace, m_ignoreWhitespace)
    KEYSTEAD_OPTION(int, IgnoreTabstop, m_ignoreTabstop)
    KEYSTEAD_OPTION(QString, DiffFileArguments, m_diffFileArguments)
    KEYSTEAD_OPTION(QString, MergeTwoFileArguments, m_mergeTwoFileArguments)
    KEYSTEAD_OPTION(QString, MergeThreeFileArguments, m_mergeThreeFileArguments)
    KEYSTEAD_OPTION(int, FileModifiedAction, m_fileModifiedAction)
    KEYSTEAD_OPTION(int, SetFileTime, m_setFileTime)
    KEYSTEAD_OPTION(int, EolStyle, m_eolStyle)
    KEYSTEAD_OPTION(int, ServerTimeZoneOffset, m_serverTimeZoneOffset)
    KEYSTEAD_OPTION(int, CompareFilesBy, m_compareFilesBy)
    KEYSTEAD_OPTION(int, AlwaysKeepCheckout, m_alwaysKeepCheckout)
    KEYSTEAD_OPTION(int, RemoveLocalAfterCheckin, m_removeLocalAfterCheckin)
    KEYSTEAD_OPTION(int, RemoveLocalAfterDelete, m_removeLocalAfterDelete)
    KEYSTEAD_OPTION(int, ReadOnlyFlagForNotCheckout, m_readOnlyFlagForNotCheckout)
    KEYSTEAD_OPTION(int, UndoCheckOutChangedFile, m_undoCheckOutChangedFile)
    KEYSTEAD_OPTION(int, CheckSocketValid, m_checkSocketValid)
    KEYSTEAD_OPTION(int, DeployFilesAfterCheckIn, m_deployFilesAfterCheckIn)
    KEYSTEAD_OPTION(int, ProxyType, m_proxyType)
    KEYSTEAD_OPTION(QString, ProxyServer, m_proxyServer)
    KEYSTEAD_OPTION(int, ProxyPort, m_proxyPort)
    KEYSTEAD_OPTION(QString, ProxyUser, m_proxyUser)
    KEYSTEAD_OPTION(int, NormalTextColor, m_normalTextColor)
    KEYSTEAD_OPTION(int, MissingTextColor, m_missingTextColor)
    KEYSTEAD_OPTION(int, OldTextColor, m_oldTextColor)
    KEYSTEAD_OPTION(int, ModifiedTextColor, m_modifiedTextColor)
    KEYSTEAD_OPTION(int, UnknownTextColor, m_unknownTextColor)
    KEYSTEAD_OPTION(int, AutoRefresh, m_autoRefresh)
    KEYSTEAD_OPTION(int, AutoRefreshTime, m_autoRefreshTime)
    KEYSTEAD_OPTION(int, LinesInStatusWindow, m_linesInStatusWindow)
    KEYSTEAD_OPTION(QString, ViewFileArguments, m_viewFileArguments)
    KEYSTEAD_OPTION(QString, EditorAndViewer, m_editorAndViewer)
    KEYSTEAD_OPTION(QString, CompareTool, m_compareTool)
    KEYSTEAD_OPTION(int, RequestExclusiveLocks, m_requestExclusiveLocks)
    KEYSTEAD_OPTION(int, ConnectionType, m_connectionType)
    KEYSTEAD_OPTION(int, IdeFileStatusExpiredTime, m_ideFileStatusExpiredTime)
    KEYSTEAD_OPTION(int, ShowLoginLogWhenLogin, m_showLoginLogWhenLogin)
    KEYSTEAD_OPTION(int, ReconcileNotInWorkingFolder, m_reconcileNotInWorkingFolder)
    KEYSTEAD_OPTION(int, ReconcileNotInProject, m_reconcileNotInProject)
    KEYSTEAD_OPTION(int, ReconcileHaveCheckedOut, m_reconcileHaveCheckedOut)
    KEYSTEAD_OPTION(int, ReconcileNotCheckedOut, m_reconcileNotCheckedOut)
    KEYSTEAD_OPTION(int, ShowFilesOnlyInCompareLocation, m_showFilesOnlyInCompareLocation)
    KEYSTEAD_OPTION(int, ShowFilesOnlyInToLocation, m_showFilesOnlyInToLocation)
    KEYSTEAD_OPTION(int, ShowFilesDiffInBothPlaces, m_showFilesDiffInBothPlaces)
    KEYSTEAD_OPTION(int, ShowFilesSameInBothPlaces, m_showFilesSameInBothPlaces)
#undef KEYSTEAD_OPTION

    // The keyring entry of the password of one proxy; empty for no proxy or no host.
    static QString ProxyPasswordSecretName(int type, const QString& server, int port, const QString& user);

    // The password set, or else the keyring's password of the proxy the options name now (asked once
    // per proxy); empty when none is stored or no keyring answers.
    QString GetProxyPassword() const;
    // GetProxyPassword without blocking: done gets the password and the keyring's line (empty when it
    // answered) on the thread of context, and is dropped when context goes first. It needs nothing of
    // this object once called.
    void ReadProxyPasswordAsync(QObject* context, PasswordCallback done) const;
    // Save stores the new password in the keyring for the proxy the options then name (an empty one
    // removes it; with no proxy, the password of the proxy loaded goes).
    void SetProxyPassword(const QString& password);
    // One line for the user when the keyring did not answer; empty otherwise.
    QString GetKeyringMessage() const
    {
        return m_keyringMessage;
    }

    CCommandDialogFlags GetTreeCommandDialogs() const
    {
        return m_treeCommandDialogs;
    }
    void SetTreeCommandDialogs(const CCommandDialogFlags& flags)
    {
        m_treeCommandDialogs = flags;
    }
    CCommandDialogFlags GetListCommandDialogs() const
    {
        return m_listCommandDialogs;
    }
    void SetListCommandDialogs(const CCommandDialogFlags& flags)
    {
        m_listCommandDialogs = flags;
    }

    // File-type groups ("File Types Exclude").
    int GetFileTypeGroupCount() const
    {
        return static_cast<int>(m_fileTypeGroups.size());
    }
    // Throws std::out_of_range for an index outside the list.
    void GetFileTypeGroup(int index, QString& name, QString& patterns) const;
    void ClearFileTypeGroups()
    {
        m_fileTypeGroups.clear();
    }
    // Replaces the last group whose name equals `name` without regard to case, else appends one.
    void SetFileTypeGroup(const QString& name, const QString& patterns);

    // File-list columns ("FileListColumns"). The getter first replaces an invalid list by the default.
    void GetFileListColumns(std::vector<CFileListColumn>& columns);
    void SetFileListColumns(const std::vector<CFileListColumn>& columns)
    {
        m_fileListColumns = columns;
    }
    void ResetFileListColumns()
    {
        m_fileListColumns = DefaultFileListColumns();
    }
    static int IsValidFileListColumns(const std::vector<CFileListColumn>& columns);

    // Readers and writers of the two list values, used by Load and Save.
    int LoadFileTypeGroups();
    int SaveFileTypeGroups();
    int LoadFileListColumns();
    int SaveFileListColumns();

private:
    struct OptionRow;
    static const std::vector<OptionRow>& Rows();
    int LoadRow(const OptionRow& row);
    int SaveRow(const OptionRow& row);
    int LoadProxyPassword();
    int SaveProxyPassword();
    // The keyring entry of the proxy the options name now.
    QString ProxyAccount() const;

    CRegistryStore* m_root;
    CSecretStore* m_secrets;

    QString m_tempDirectory;
    int m_doubleClickOnFile = 0;
    int m_checkInUnchangedFiles = 0;
    int m_visualMergeMode = 0;
    int m_deltaTransfer = 0;
    int m_defaultSourceControlProvider = 0;
    int m_recursive = 0;
    int m_rollbackWholeTransaction = 0;
    int m_ignoreEol = 0;
    int m_ignoreCase = 0;
    int m_showIdenticalFiles = 0;
    int m_ignoreWhitespace = 0;
    int m_ignoreTabstop = 0;
    QString m_diffFileArguments;
    QString m_mergeTwoFileArguments;
    QString m_mergeThreeFileArguments;
    int m_fileModifiedAction = 0;
    int m_setFileTime = 0;
    int m_eolStyle = 0;
    int m_serverTimeZoneOffset = 0;
    int m_compareFilesBy = 0;
    int m_alwaysKeepCheckout = 0;
    int m_removeLocalAfterCheckin = 0;
    int m_removeLocalAfterDelete = 0;
    int m_readOnlyFlagForNotCheckout = 0;
    int m_undoCheckOutChangedFile = 0;
    int m_checkSocketValid = 0;
    int m_deployFilesAfterCheckIn = 0;
    int m_proxyType = 0;
    QString m_proxyServer;
    int m_proxyPort = 0;
    QString m_proxyUser;
    int m_normalTextColor = 0;
    int m_missingTextColor = 0;
    int m_oldTextColor = 0;
    int m_modifiedTextColor = 0;
    int m_unknownTextColor = 0;
    int m_autoRefresh = 0;
    int m_autoRefreshTime = 0;
    int m_linesInStatusWindow = 0;
    CCommandDialogFlags m_listCommandDialogs {};
    CCommandDialogFlags m_treeCommandDialogs {};
    QString m_viewFileArguments;
    QString m_editorAndViewer;
    QString m_compareTool;
    int m_requestExclusiveLocks = 0;
    int m_connectionType = 0;
    int m_ideFileStatusExpiredTime = 0;
    int m_showLoginLogWhenLogin = 0;
    int m_reconcileNotInWorkingFolder = 0;
    int m_reconcileNotInProject = 0;
    int m_reconcileHaveCheckedOut = 0;
    int m_reconcileNotCheckedOut = 0;
    int m_showFilesOnlyInCompareLocation = 0;
    int m_showFilesOnlyInToLocation = 0;
    int m_showFilesDiffInBothPlaces = 0;
    int m_showFilesSameInBothPlaces = 0;

    QList<CFileTypeGroup> m_fileTypeGroups;
    std::vector<CFileListColumn> m_fileListColumns;

    // The proxy password lives in the keyring; these track what this object knows of it.
    mutable QString m_proxyPassword;
    mutable bool m_proxyPasswordKnown = false;
    mutable QString m_proxyPasswordAccount; // the entry the known password was read from
    bool m_proxyPasswordChanged = false;
    QString m_loadedProxyAccount; // the proxy the settings named when loaded
    mutable QString m_keyringMessage;
};
