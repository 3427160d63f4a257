#pragma once

#include "connection/cancelable.h"
#include "connection/cancelable_socket.h"
#include "connection/file_request_records.h"
#include "connection/repository_info.h"
#include "connection/request_records.h"
#include "connection/session_results.h"
#include "connection/socket_cipher_send_buffer.h"
#include "connection/transfer_connection_info.h"
#include "connection/transfer_items.h"
#include "connection/transfer_progress_sink.h"
#include "foundation/request_item_records.h"
#include "foundation/shared_records.h"
#include "platform/ssl_facade.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CFileTransferManager;
class CRegistryStore;
class CSocketReadBuffer;
class CSocketSendBuffer;

// Where the session keeps its settings in the user hive (under ExplorerSettingsKey).
namespace SessionSettings {
// The Blowfish key of transport mode 1 before the login: 16 characters, default the protocol's value.
inline constexpr const char* TransportKeyValue = "Transport Key";
// Sub-key with one value per "host:port": the SHA-256 fingerprint of the authority that server uses.
inline constexpr const char* TrustedAuthoritiesKey = "Trusted Certificate Authorities";
// The framework's profile key, whose "ZipMessage" section holds the message-compression settings.
inline constexpr const char* ProfileKey
    = "Software\\Local AppWizard-Generated Applications\\Vortelian Brimvault Keystead";
} // namespace SessionSettings

// The client's one session with the server: the main connection (direct or through a proxy) with its
// handshake and transport mode, the login and repository selection, the request frame that reconnects by
// itself, and one method per server request. Requests run one at a time: a second request while one is in
// flight gets 12006. Nothing throws out of it; every method returns an int result and a message.
class CClientSession : public CCancelable, public CTransferProgressSink
{
public:
    CClientSession();
    ~CClientSession() override;

    // --- questions and reports; the interactive session answers them on the user-interface thread.
    // First contact with an SSL server (previousFingerprint empty) or a changed certificate authority:
    // 1 to trust `fingerprint` for host:port from now on. The session alone answers No.
    virtual int AskTrustCertificateAuthority(
        const QString& host, int port, const QString& fingerprint, const QString& previousFingerprint);
    // A server whose certificate authority is pinned has spoken SSL; now it picked transportMode (0 or
    // 1) instead: 1 to connect all the same. Asked before any password goes out. The session alone
    // answers No.
    virtual int AskAcceptTransportWithoutSsl(const QString& host, int port, int transportMode);
    void TransferOutputMessages(const CRequestResultArray& messages) override;
    void TransferProgress(int percent) override;

    // --- connection
    int Connect(const QString& host, uint16_t port, int& transportMode, int& value11, int& value13,
        int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled, QString& message,
        int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
        uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
        const int* haveCaFile);
    // Closes the main connection and every transfer connection; the stored parameters stay.
    void Disconnect();
    void SetTempFolder(const QString& folder);
    QString GetTempFolder() const { return m_tempFolder; }
    void SetTransferMode(int mode) { m_transferMode = mode; }
    int GetTransferMode() const { return m_transferMode; }
    void GetTransferParameters(
        int& workerCount, uint64_t& packageLimit, uint64_t& bigFileLimit, int& flag1, int& flag2) const;
    void GetTransferConnectionInfo(CTransferConnectionInfo& info);
    static uint64_t GetLocalFileSizeOrZero(const QString& path);
    int NegotiateSsl(QString& message);
    // The same against the server named host (the one being connected to).
    int NegotiateSsl(const QString& host, QString& message);
    int SaveServerCertificate(const QString& text, QString& message);
    void ApplyCompressionSettings();
    // The message-compression settings of the profile ("ZipMessage": "ZipMsg", "MinPackageSize").
    void ReadCompressionSettings(int& enabled, int& minimumSize);

    // --- login, repository, request frame
    int Login(const QString& userName, const QString& password, const StreamKey& userKey, int& firstLogin,
        int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled, QString& message);
    int SelectRepository(const QString& repositoryName, int keep, QStringList& list1, QStringList& list2,
        int& cancelled, QString& message);
    int EnsureConnected(int& cancelled, QString& message, int reselect);
    void CheckConnection();
    bool CheckTransportResult(int code, int& cancelled, QString& message);
    bool CheckRequestResult(int result, const QString& replyMessage, int& cancelled, QString& message);
    // Whether Cancel was pending once the server's success had been read whole. Such a cancel comes
    // too late to undo the server's work: it is cleared and reported as cancelled 1 with message
    // "Canceled", the connection stays in step, and the request returns 0 after finishing its exchange
    // without anything more from the server (a transfer still to come is left out).
    bool TakeCancelAfterSuccess(int& cancelled, QString& message);
    void GetCommentTemplates(CPresetCommentArray& comments) const { comments = m_presetComments; }

    // --- listing requests
    int GetSubItems(const QString& path, uint64_t itemId, bool idFlag, bool option1, bool option2,
        CServerItemInfoArray& items, int& exists, int& deleted, int& cancelled, QString& message);
    int GetSubItemsAtVersion(const QString& path, uint64_t itemId, bool idFlag, uint64_t version,
        bool option1, bool option2, bool option3, CServerItemInfoArray& items, QString& text, int& cancelled,
        QString& message);
    int GetItemNumbers(CItemNumbersRowArray& rows, int& cancelled, QString& message);

    // --- item information requests
    int GetFileCheckoutStatus(const QString& path, uint64_t itemId, bool idFlag,
        CCheckOutRecordArray& records, int& cancelled, QString& message);
    int GetFileGeneralInfo(const QString& path, uint64_t itemId, bool idFlag, int& mergeable,
        uint64_t& version, uint64_t& date, uint64_t& size, QString& comment, int& cancelled,
        QString& message);
    int GetProjectGeneralInfo(const QString& path, uint64_t itemId, bool idFlag, int& notFound,
        int& subProjects, int& deletedSubProjects, int& files, int& deletedFiles, uint64_t& version,
        uint64_t& date, QString& comment, CShareLinkArray& links, int& cancelled, QString& message);
    int GetShareLinks(const QString& path, uint64_t itemId, bool idFlag, CShareLinkArray& links,
        int& cancelled, QString& message);
    int GetBranchLinks(const QString& path, uint64_t itemId, bool idFlag, CBranchLinkArray& links,
        int& cancelled, QString& message);
    int GetItemsVersionInfo(CItemVersionRecordArray& rows, int& cancelled, QString& message);
    int GetItemAccessRights(const QString& path, uint64_t itemId, bool idFlag, int& rights, int& secondValue,
        int& cancelled, QString& message);
    int GetChangeSetInfo(uint64_t itemId, uint64_t changeSetValue, CChangeSetItemArray& items, int& cancelled,
        QString& message);
    int GetItemsLastVersion(CLastVersionRowArray& rows, int& cancelled, QString& message);
    int ItemExists(
        const QString& path, uint64_t itemId, bool idFlag, int& exists, int& cancelled, QString& message);
    int GetItemIds(CItemRequestRowArray& rows, int& cancelled, QString& message);
    int GetPendingCheckins(int& changed, CPendingCheckinArray& items, int& cancelled, QString& message);

    // --- account and repository requests (account_requests.cpp)
    int ChangePassword(const QString& newPassword, int& cancelled, QString& message);
    int GetWebProjects(CWebProjectEntryArray& entries, int& cancelled, QString& message);
    int GetAllUsers(QStringList& users, int& cancelled, QString& message);
    int GetLoginInfo(CLoginLogEntryArray& logins, int& cancelled, QString& message);
    // Progress lines, one per item the server deployed or refused, reach TransferOutputMessages as they
    // arrive and are appended to `lines`; the final reply's lines are only shown. The FTP password never
    // reaches a line or the message.
    int DeployItem(const QString& projectPath, const QString& deployText, const QStringList& filePaths,
        const std::vector<uint64_t>& fileIds, bool anonymous, const QString& userName,
        const QString& password, bool makeWritable, CDeployLineArray& lines, int& cancelled,
        QString& message);
    int SaveComment(uint64_t versionKey, const QString& comment, int& cancelled, QString& message);

    // --- item change requests (item_change_requests.cpp). Path lists: see ReadServerPathGroups.
    int CreateProject(const QString& parentPath, uint64_t parentId, bool idFlag, const QString& name,
        const QString& comment, uint64_t& newProjectId, int& exists, int& cancelled, QString& message);
    int RenameItem(const QString& path, uint64_t itemId, bool idFlag, const QString& newName,
        uint64_t& newVersion, QStringList& otherPaths, int& cancelled, QString& message);
    int MoveItem(const QString& targetPath, uint64_t targetId, bool idFlag, CItemRequestRowArray& items,
        const QString& comment, int& cancelled, QString& message);
    // Returns 1 without sending anything for an empty row array.
    int UndoCheckOut(
        CCheckInUndoRowArray& rows, int& zeroed, QStringList& paths, int& cancelled, QString& message);
    int SetFileType(
        const QString& path, uint64_t itemId, bool idFlag, bool mergeable, int& cancelled, QString& message);
    int PinItem(const QString& path, uint64_t itemId, bool idFlag, uint64_t version, QString& serverPath,
        uint64_t& remoteDate, uint64_t& checkInDate, uint64_t& size, int& type, int& cancelled,
        QString& message);
    int UnpinItem(const QString& path, uint64_t itemId, bool idFlag, uint64_t& version, QString& serverPath,
        uint64_t& remoteDate, uint64_t& checkInDate, uint64_t& size, int& type, QString& checkOutUsers,
        QStringList& paths, int& cancelled, QString& message);
    int PurgeItem(CPurgeItemRowArray& rows, int& cancelled, QString& message);
    int DeleteItem(CItemRequestRowArray& rows, bool destroyPermanently, int& cancelled, QString& message);
    int RecoverItem(CRecoverItemRowArray& rows, int& cancelled, QString& message);
    int PinItemById(uint64_t itemId, uint64_t version, QString& serverPath, uint64_t& remoteDate,
        uint64_t& checkInDate, uint64_t& size, int& type, uint64_t& newVersion, int& cancelled,
        QString& message);
    int Rollback(const QString& path, uint64_t itemId, bool idFlag, uint64_t version, const QString& comment,
        QStringList& paths, int& cancelled, QString& message);

    // --- share and branch requests (share_branch_requests.cpp)
    // One id flag goes out for every file: 1 only when all of them name their item by a non-zero id.
    int ShareFiles(CShareFileItemArray& items, const QString& targetPath, uint64_t targetId,
        bool targetIdFlag, bool branchAfterShare, const QString& comment, QStringList& paths, int& cancelled,
        QString& message);
    int BranchFiles(CBranchFileItemArray& items, const QString& comment, QStringList& paths, int& cancelled,
        QString& message);
    int BranchItem(const QString& sourcePath, uint64_t sourceId, bool sourceIdFlag, const QString& newName,
        uint64_t sourceValue, const QString& targetPath, uint64_t targetId, bool targetIdFlag,
        const QString& comment, uint64_t& value, int& cancelled, QString& message);
    int ShareItem(const QString& sourcePath, uint64_t sourceId, bool sourceIdFlag, const QString& name,
        const QString& targetPath, uint64_t targetId, bool targetIdFlag, bool recursive,
        bool branchAfterShare, const QString& comment, QStringList& paths, int& cancelled, QString& message);
    int BranchProject(const QString& path, uint64_t itemId, bool idFlag, bool recursive,
        const QString& comment, QStringList& paths, int& cancelled, QString& message);
    int BranchTo(uint64_t labelValue1, uint64_t labelValue2, const QString& targetPath,
        const QString& newName, uint64_t targetId, bool targetIdFlag, const QString& comment, int& cancelled,
        QString& message);

    // --- history requests (history_requests.cpp)
    int GetFileHistory(const QString& path, uint64_t itemId, bool idFlag, const QStringList& users,
        int actionFlags, bool nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, int reserved, int& extraValue, CHistoryEntryArray& entries,
        int& cancelled, QString& message, uint64_t from, uint64_t to);
    int GetProjectHistory(const QString& path, uint64_t itemId, bool idFlag, bool recursive,
        const QStringList& users, const QStringList& extensions, const QStringList& substrings,
        int actionFlags, bool nonEmptyComments, const QString& commentText,
        const CHistorySortKeyArray& sortKeys, int reserved, CHistoryEntryArray& entries, int& cancelled,
        QString& message, uint64_t from, uint64_t to);
    int GetProjectHistoryByDate(const QString& path, uint64_t itemId, bool idFlag, int reserved,
        CHistoryEntryArray& entries, int& cancelled, QString& message, uint64_t from, uint64_t to);

    // --- label requests (label_requests.cpp)
    int GetItemLabels(const QString& path, uint64_t itemId, bool idFlag, CLabelRecordArray& labels,
        int& cancelled, QString& message);
    int GetItemLabelsEx(const QString& path, uint64_t itemId, bool idFlag, bool recursive, bool includeFiles,
        bool includeProjects, CLabelRecordArray& labels, int& cancelled, QString& message);
    int GetProjectByLabel(uint64_t first, uint64_t second, CServerItemInfoArray& items, QString& text,
        int& cancelled, QString& message);
    int AddItemsToLabel(
        uint64_t labelId, uint64_t projectValue, CLabelAddItemArray& items, int& cancelled, QString& message);
    int DeleteItemsFromLabel(
        uint64_t labelId, CLabelRemoveItemArray& items, int& cancelled, QString& message);
    int ChangeFileVersionInLabel(
        uint64_t labelId, uint64_t fileId, uint64_t version, int& cancelled, QString& message);
    int LabelItems(CLabelTargetItemArray& targets, const QString& labelName, const QString& comment,
        int& cancelled, QString& message);
    int DeleteLabel(uint64_t labelId, int& cancelled, QString& message);
    int RenameLabel(uint64_t labelId, const QString& newName, int& cancelled, QString& message);

    // --- shelveset requests (shelveset_requests.cpp)
    int GetShelvesets(
        const QString& userName, CShelvesetRecordArray& shelvesets, int& cancelled, QString& message);
    int DeleteShelveset(uint64_t shelvesetId, int& cancelled, QString& message);

    // --- file-moving requests (get_files_request.cpp)
    // Request 35: the server offers the body of each row's file at its version; the accepted ones are
    // fetched by the transfer manager into the rows' local paths (the caller's paths; nothing the
    // server names becomes a path). Each row takes the version, times, code and message of the reply,
    // then 0 or 19000 with the transfer's status text. 1 for an empty list, 12007 after a cancel
    // during the transfer; otherwise the request's code.
    int GetFiles(CGetCheckInRowArray& rows, int& cancelled, QString& message);
    // Request 37 (check_out_request.cpp): checks out the rows' files; the accepted rows whose get-copy
    // flag is set receive the latest body into their local paths, and a closing message tells the
    // server, row by row, whether the check out arrived complete. The rows take the reply's values once
    // it was read whole and accepted, then 0 or 19000 with the transfer's text; sharedCopyGroups gets
    // the reply's groups of shared copies. 1 for an empty list; 11003 with cancelled 1 and "Canceled"
    // when a cancel stops the reading of the reply; otherwise the request's code. A cancel noticed once
    // the reply was read whole (TakeCancelAfterSuccess) fetches no body: the rows that wanted one fail,
    // the closing message gives their check outs back, and the request returns 0 with cancelled 1. A
    // cancel during the transfer also returns 0 with cancelled 1, the connections closed and no closing
    // message sent: the server keeps every check out, and the rows whose bodies did not arrive fail
    // with 19002 (CheckedOutBodyNotReceived). fileTimeMode is not read.
    int CheckOutFiles(CCheckOutRequestRowArray& rows, const QString& comment, int fileTimeMode,
        QStringList& sharedCopyGroups, int& cancelled, QString& message);
    // The check-out core's entry: its rows become request rows and take the out values back whatever
    // the outcome.
    int CheckOutItems(CCheckOutRowArray& rows, const QString& comment, int fileTimeMode,
        QStringList& sharedCopyGroups, int& cancelled, QString& message);
    // --- end of file-moving requests

    // --- body-sending requests and the unshelve check out (add_files_request.cpp,
    // check_in_request.cpp, shelve_requests.cpp). Each sends the bodies first through the transfer
    // manager, then registers on the main connection only the files whose bodies arrived. Rows take
    // the send's values after the send and the reply's values only when the whole reply was read;
    // a reply that cannot be read is 11002 "Malformed reply from server". A cancel noticed once the
    // server's success was read whole comes too late (TakeCancelAfterSuccess): 0 with cancelled 1.
    // Request 36: new files (and the folders that become projects) in one project. 0 for nothing
    // to add; 12007 after a cancel during the send; 11002 when the main connection is gone after it.
    int AddFiles(const QString& projectPath, uint64_t projectId, bool idFlag, const QStringList& folders,
        CAddFileRowArray& rows, const QString& comment, uint64_t& addTime, int& sent,
        std::vector<uint64_t>& itemIds, int& cancelled, QString& message);
    // Requests 39 (delta bases), the bodies of the changed rows, then 40. 0 for an empty list, and
    // when no body arrived and no row is unchanged (40 is not sent; each row has its failure).
    int CheckInFiles(CCheckInRowArray& rows, int eolStyle, const QString& comment, bool keepCheckedOut,
        int& sent, QStringList& sharedCopyGroups, std::vector<uint64_t>& itemIds, uint64_t& checkInTime,
        int& cancelled, QString& message);
    // Request 518 for the rows whose bodies arrived; record keys are the rows' positions.
    int ShelveFiles(const QString& shelvesetName, CShelveRowArray& rows, const QString& comment, int& sent,
        int& cancelled, QString& message);
    // Request 520, the shelved bodies into the rows' local paths, then the closing message with one
    // verdict per row. 1 for an empty list. A cancel at the reply ends as that of request 37. A row the
    // reply reached is marked answered; when the connection fails after the reply, the request's code
    // comes back, and each answered row keeps its outcome: the rows whose bodies did not arrive before
    // the closing message went through fail with 19002 (the server keeps their check outs).
    int UnshelveCheckOut(int32_t shelvesetId, CUnshelveRowArray& rows, const QString& computerName,
        int unused, QStringList& sharedCopyGroups, int& cancelled, QString& message);
    // The keyword steps of the add and check-in requests; the layer that knows the keywords
    // supplies them (here: no keywords). HasKeywords may throw CKVException. ExpandKeywords rewrites
    // an accepted file with the values of its new version and keeps its last-write time; it throws
    // CKVException (or std::bad_alloc) on failure, leaving the file as it was.
    virtual bool LocalFileHasKeywords(const QString& localPath);
    virtual void ExpandKeywordsOfSentFile(const QString& localPath, const QString& serverPath,
        const QString& userName, uint64_t fileTime, uint64_t date, uint64_t version, const QString& comment);
    // --- end of body-sending requests

    // --- state the operations read and the session start sets
    bool IsLoggedIn() const { return m_loggedIn != 0; }
    bool IsBusy() const { return m_busy.load() != 0; }
    bool IsConnected() const;
    int GetTransportMode() const { return m_transportMode; }
    QString GetServerHost() const { return m_serverHost; }
    int GetServerPort() const { return m_serverPort; }
    QString GetUserName() const { return m_userName; }
    QString GetRepositoryName() const { return m_repositoryName; }
    QString GetComputerName() const { return m_computerName; }
    int32_t GetLoginNumber() const { return m_loginNumber; }
    QStringList GetTransferFileTypes() const { return m_keptList; }
    uint64_t GetPendingCheckinsStamp() const { return m_pendingCheckinsStamp; }
    void SetPendingCheckinsStamp(uint64_t stamp) { m_pendingCheckinsStamp = stamp; }
    QString GetCaFilePath() const { return m_caFilePath; }
    void SetCheckSocketFlag(int value) { m_checkSocket = value; }
    int GetCheckSocketFlag() const { return m_checkSocket; }
    void SetFileTransferFlags(int first, int second)
    {
        m_fileTransferFlag1 = first;
        m_fileTransferFlag2 = second;
    }
    int GetFileTransferFlag1() const { return m_fileTransferFlag1; }
    int GetFileTransferFlag2() const { return m_fileTransferFlag2; }
    CFileTransferManager& GetTransferManager() { return *m_transferManager; }

    // The hive the session reads its settings from and keeps the trusted authorities in; by default the
    // user hive of the program. Tests pass their own.
    void SetSettingsStore(CRegistryStore* store) { m_settings = store; }

    // The transport key of mode 1 as configured (SessionSettings::TransportKeyValue).
    StreamKey ReadTransportKey();

protected:
    // The request frame: busy test-and-set, reconnection (with re-selection when reselect is 1), the
    // command code and two zero bytes, the arguments, send, receive, result and message, then readData for
    // a result of 0, and the result check. readData writes only into the caller's locals; the caller
    // copies them out when the return value is 0, so a failed request changes nothing.
    int RunRequest(int32_t command, int reselect, int& cancelled, QString& message,
        const std::function<int(CSocketSendBuffer&)>& writeArgs,
        const std::function<void(CSocketReadBuffer&)>& readData);
    // The settings store the session reads: the one set with SetSettingsStore, else the user's own.
    CRegistryStore& SettingsStore() { return Settings(); }

private:
    // Takes the busy flag as one indivisible step and gives it back on every way out.
    class BusyGuard
    {
    public:
        explicit BusyGuard(std::atomic<int>& flag)
            : m_flag(flag)
            , m_owned(flag.exchange(1) == 0)
        { }
        ~BusyGuard()
        {
            if (m_owned)
                m_flag.store(0);
        }
        BusyGuard(const BusyGuard&) = delete;
        BusyGuard& operator=(const BusyGuard&) = delete;
        explicit operator bool() const { return m_owned; }

    private:
        std::atomic<int>& m_flag;
        bool m_owned;
    };
    struct HandshakeOutcome;

    CRegistryStore& Settings();
    int ConnectLocked(const QString& host, uint16_t port, int& transportMode, int& value11, int& value13,
        int& userKeyRequired, QString& identity1, QString& identity2, int& cancelled, QString& message,
        int connectValue, const QString& connectText, int proxyType, const QString& proxyHost,
        uint16_t proxyPort, int useAuthentication, const QString& proxyUser, const QString& proxyPassword,
        const int* haveCaFile);
    int ConnectThroughProxy(const QString& host, uint16_t port, int& cancelled, QString& message,
        int proxyType, const QString& proxyHost, uint16_t proxyPort, int useAuthentication,
        const QString& proxyUser, const QString& proxyPassword);
    int RunHandshake(HandshakeOutcome& out, int connectValue, const QString& connectText, int& cancelled,
        QString& message);
    int SetUpTransport(const HandshakeOutcome& out, const QString& host, uint16_t port, const int* haveCaFile,
        int& cancelled, QString& message);
    // Checks the authority text against the pin of host:port, asking the user when there is none or it
    // differs; leaves in pem the one certificate that is trusted from then on.
    int CheckAuthorityPin(const QString& host, int port, QString& pem, QString& message);
    // A server pinned as an SSL server that picked another mode is refused unless the user accepts.
    int CheckNoDowngrade(const QString& host, int port, int transportMode, QString& message);
    int ReconnectWithStoredParameters(int& cancelled, QString& message);
    int LoginLocked(const QString& userName, const QString& password, const StreamKey& userKey,
        int& firstLogin, int16_t& passwordDays, CRepositoryInfoArray& repositories, int& cancelled,
        QString& message);
    int SelectRepositoryLocked(const QString& repositoryName, int keep, QStringList& list1,
        QStringList& list2, int& cancelled, QString& message);
    int EnsureConnectedLocked(int& cancelled, QString& message, int reselect);
    // The start of every request under the busy flag: the busy text when another request holds it,
    // a refusal (11002) when bytes nobody asked for wait on the connection, which is closed; else
    // reconnection as EnsureConnectedLocked does it.
    int StartRequestLocked(const BusyGuard& busy, int& cancelled, QString& message, int reselect);
    // The command code, two zero bytes and the arguments, sent on the main connection. Returns the
    // transport code (out of memory when the arguments cannot be written).
    int SendRequestLocked(int32_t command, const std::function<int(CSocketSendBuffer&)>& writeArgs,
        int& cancelled, QString& message);
    // Runs receive, which reads replies on the main connection. A malformed reply or one that cannot be
    // allocated closes the connections and returns its code with the message.
    int ReceiveGuarded(const std::function<int()>& receive, QString& message);
    // Sends one request and reads its reply on the main connection (no busy flag, no reconnection).
    // Returns the transport code; result and replyMessage are the reply's when it returns 0.
    int Transact(int32_t command, const std::function<int(CSocketSendBuffer&)>& writeArgs,
        const std::function<void(CSocketReadBuffer&)>& readData, int32_t& result, QString& replyMessage,
        int& cancelled, QString& message);
    // Reads the reply of a request just sent: its code and text, and, when the code is 0, the rest
    // through readData. Returns the transport code as Transact does.
    int ReceiveReplyLocked(const std::function<void(CSocketReadBuffer&)>& readData, int32_t& result,
        QString& replyMessage, int& cancelled, QString& message);
    void CloseConnections();
    // --- shared steps of the body-moving requests (file_request_steps.cpp)
    // The transfer of bodies on the session's connections, its percentages filling start..start+width.
    void SendBodiesLocked(CTransferSendItemArray& items, int progressStart, int progressWidth);
    void ReceiveBodiesLocked(CTransferReceiveItemArray& items, int progressStart, int progressWidth);
    // A cancel found after a transfer: connections dropped, cancel cleared; returns 12007.
    int EndCanceledTransfer(int& cancelled, QString& message);
    // The main connection went during a transfer: connections dropped; returns 11002.
    int EndWithSocketClosed(QString& message);
    // ExpandKeywordsOfSentFile with its failure as a code and text (0 on success).
    int ExpandKeywordsNoThrow(const QString& localPath, const QString& serverPath, uint64_t fileTime,
        uint64_t date, uint64_t version, const QString& comment, QString& failure);
    void PostLine(const QString& text);
    // --- end of shared steps
    void DeleteBuffers();
    void DestroySslContext();
    void DeleteCaFile();

    QString m_tempFolder;
    std::atomic<int> m_busy {0};
    int m_fileTransferFlag1 = 0;
    int m_fileTransferFlag2 = 0;
    int m_transferMode = 1;
    CCancelableSocket m_socket;
    std::unique_ptr<CFileTransferManager> m_transferManager;
    std::unique_ptr<CSocketReadBuffer> m_readBuffer;
    std::unique_ptr<CSocketSendBuffer> m_sendBuffer;
    int m_transportMode = 0;
    QString m_serverHost;
    int m_serverPort = 0;
    int m_connectValue = 1;
    QString m_connectText;
    QString m_identity1;
    QString m_identity2;
    int m_handshakeStatusValue = 0;
    int m_proxyType = 0;
    QString m_proxyHost;
    int m_proxyPort = 0;
    int m_proxyUseAuthentication = 0;
    QString m_proxyUser;
    QString m_proxyPassword;
    QString m_repositoryName;
    QString m_password;
    QString m_userName;
    int32_t m_repositoryTrailingValue = 0;
    int32_t m_loginFirstValue = 0;
    int32_t m_loginNumber = 0;
    QStringList m_keptList;
    int m_loggedIn = 0;
    StreamKey m_userKey {};
    SslContextPtr m_sslContext;
    int m_checkSocket = 0;
    CPresetCommentArray m_presetComments;
    uint64_t m_pendingCheckinsStamp = 0;
    QString m_caFilePath;
    QString m_computerName;
    CRegistryStore* m_settings = nullptr;
};
