#pragma once

#include "operations/idle_timed_client.h"
#include "operations/operation_prompts.h"

#include <QString>

#include <atomic>
#include <mutex>

class CProgressChannel;
class QObject;

// The session object of the program: the whole chain, answering the callbacks of a running operation.
// Status lines, progress and the result go into the progress channel of the running operation;
// questions are shown on the user-interface thread over the Command Status window, while the worker
// waits for the answer.
class CInteractiveSession : public CIdleTimedClient
{
public:
    explicit CInteractiveSession(
        int idlePeriodMilliseconds = CIdleDisconnectTimer::DefaultPeriodMilliseconds);
    ~CInteractiveSession() override;

    // On the worker, before the operation runs. The done report detaches it again, so reports made
    // while no operation runs are dropped.
    void SetProgressChannel(CProgressChannel* channel);
    // The window questions are shown over, once it is visible; null when it has closed.
    void SetPromptParent(QObject* parent);
    // The user interface's question dialogs; without one every question is cancelled.
    void SetPrompter(IOperationPrompter* prompter);

    void ReportProgress(int percent) override;
    void OutputStatusLine(const QString& text, int kind) override;
    void OnOperationDone(int result) override;

    void AskUndoCheckOutChangedFile(int& answer, int& applyToAll, const QString& text) override;
    void AskReplaceLocalFile(
        int& answer, int& applyToAll, const int& mergePossible, const QString& text) override;
    void AskCheckInUnchangedFile(int& answer, int& applyToAll, const QString& text) override;
    void AskPurgeDeletedItem(int& answer, int& applyToAll, const QString& text) override;
    int AskDeleteLocalFile(const QString& text) override;
    void AskCheckOutLocation(int& answer, int& applyToAll, const QString& text, int mode) override;
    // Asked while a connect runs; 1 only when the user says Yes.
    int AskTrustCertificateAuthority(const QString& host, int port, const QString& fingerprint,
        const QString& previousFingerprint) override;
    // Asked while a connect runs; 1 only when the user says Yes.
    int AskAcceptTransportWithoutSsl(const QString& host, int port, int transportMode) override;
    int AskMergeCompleted(const QString& text, bool yesByDefault) override;
    // Shown once per operation, however many files wanted a merge.
    void ReportMissingTool(const QString& text) override;

    // How long a question waits between two looks for the Command Status window.
    static constexpr int PromptPollMilliseconds = 300;

private:
    void Ask(const CPromptQuestion& question, int& answer, int& applyToAll);
    bool HasOperationChannel();

    std::mutex m_channelLock;
    CProgressChannel* m_channel = nullptr;
    std::atomic<QObject*> m_promptParent {nullptr};
    std::atomic<IOperationPrompter*> m_prompter {nullptr};
    // The operation's worker only.
    bool m_missingToolReported = false;
};
