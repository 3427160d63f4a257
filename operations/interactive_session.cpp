/*
 * Carries the callbacks of a running operation to the user interface and brings the answers back.
 * Progress, status lines and the result go to the attached channel under m_channelLock, and the
 * done report detaches that channel. Each question is packed into a CPromptQuestion and goes
 * through Ask, which waits for a window, shows the question on that window's thread and blocks the
 * caller until it is answered. The channel therefore has to be attached before the operation
 * starts, or a question without a window is cancelled at once.
 */
#include "operations/interactive_session.h"

#include "operations/progress_channel.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <thread>

namespace {

// Fills the fields the text questions share. Fields it does not set, such as yesByDefault or host,
// keep their defaults, so a caller needing them sets them afterwards.
CPromptQuestion Question(CPromptKind kind, const QString& text, int mergePossible = 0, int mode = 0)
{
    CPromptQuestion question;
    question.kind = kind;
    question.text = text;
    question.mergePossible = mergePossible;
    question.mode = mode;
    return question;
}

} // namespace

CInteractiveSession::CInteractiveSession(int idlePeriodMilliseconds)
    : CIdleTimedClient(idlePeriodMilliseconds)
{ }

CInteractiveSession::~CInteractiveSession() = default;

// Attaching a channel also starts a new operation for ReportMissingTool, whose once-only flag is
// cleared here. The session keeps the bare pointer and does not delete it.
void CInteractiveSession::SetProgressChannel(CProgressChannel* channel)
{
    std::lock_guard lock(m_channelLock);
    m_channel = channel;
    m_missingToolReported = false;
}

void CInteractiveSession::SetPromptParent(QObject* parent)
{
    m_promptParent.store(parent);
}

void CInteractiveSession::SetPrompter(IOperationPrompter* prompter)
{
    m_prompter.store(prompter);
}

void CInteractiveSession::ReportProgress(int percent)
{
    std::lock_guard lock(m_channelLock);
    if (m_channel != nullptr)
        m_channel->SetProgress(percent);
}

void CInteractiveSession::OutputStatusLine(const QString& text, int kind)
{
    std::lock_guard lock(m_channelLock);
    if (m_channel != nullptr)
        m_channel->PostLine(text, kind);
}

// The result is reported and the pointer cleared under one lock, so a progress report from another
// thread either comes before the result or finds no channel. Clearing it also ends a wait in Ask.
void CInteractiveSession::OnOperationDone(int result)
{
    std::lock_guard lock(m_channelLock);
    if (m_channel != nullptr)
        m_channel->SetDone(1, result);
    m_channel = nullptr;
}

bool CInteractiveSession::HasOperationChannel()
{
    std::lock_guard lock(m_channelLock);
    return m_channel != nullptr;
}

void CInteractiveSession::Ask(const CPromptQuestion& question, int& answer, int& applyToAll)
{
    // The question waits for the Command Status window; outside a runner operation nobody would
    // ever show one, so it counts as cancelled.
    QObject* parent = m_promptParent.load();
    // There is no time limit: the loop looks every 300 ms until a window is set or the channel is
    // detached. The lock is held only inside HasOperationChannel, so reports still get through
    // between two looks.
    while (parent == nullptr && HasOperationChannel()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(PromptPollMilliseconds));
        parent = m_promptParent.load();
    }
    IOperationPrompter* prompter = m_prompter.load();
    CPromptAnswer reply;
    if (parent != nullptr && prompter != nullptr) {
        const auto show = [&] { reply = prompter->Ask(question, parent); };
        // A blocking queued call to the caller's own thread would deadlock, so there the dialog is
        // run directly. Both ways finish before Ask goes on, which is why show may capture reply
        // by reference.
        if (parent->thread() == QThread::currentThread())
            show();
        else
            QMetaObject::invokeMethod(parent, show, Qt::BlockingQueuedConnection);
    }
    // A question is cancelled or decided; anything else a prompter gives counts as cancelled.
    const bool decided = reply.answer >= 2 && reply.answer <= 4;
    // A reply of 3 with applyToAll 5 gives answer 3 and applyToAll 1. A reply of 7 gives answer 0
    // and leaves the caller's applyToAll as it was.
    answer = decided ? reply.answer : 0;
    if (decided)
        applyToAll = reply.applyToAll != 0 ? 1 : 0;
}

void CInteractiveSession::AskUndoCheckOutChangedFile(int& answer, int& applyToAll, const QString& text)
{
    Ask(Question(CPromptKind::UndoCheckOutChangedFile, text), answer, applyToAll);
}

void CInteractiveSession::AskReplaceLocalFile(
    int& answer, int& applyToAll, const int& mergePossible, const QString& text)
{
    Ask(Question(CPromptKind::ReplaceLocalFile, text, mergePossible), answer, applyToAll);
}

void CInteractiveSession::AskCheckInUnchangedFile(int& answer, int& applyToAll, const QString& text)
{
    Ask(Question(CPromptKind::CheckInUnchangedFile, text), answer, applyToAll);
}

void CInteractiveSession::AskPurgeDeletedItem(int& answer, int& applyToAll, const QString& text)
{
    Ask(Question(CPromptKind::PurgeDeletedItem, text, 0, 1), answer, applyToAll);
}

// Ask can give back 0 for a cancelled question or another choice; whatever is not Yes becomes No,
// so the file is deleted only on an explicit Yes.
int CInteractiveSession::AskDeleteLocalFile(const QString& text)
{
    int answer = 0;
    int applyToAll = 0;
    Ask(Question(CPromptKind::DeleteLocalFile, text), answer, applyToAll);
    return answer == Answer::Yes ? Answer::Yes : Answer::No;
}

// yesByDefault only travels with the question. A cancelled question still returns No, even when
// Yes was the default.
int CInteractiveSession::AskMergeCompleted(const QString& text, bool yesByDefault)
{
    int answer = 0;
    int applyToAll = 0;
    CPromptQuestion question = Question(CPromptKind::MergeCompleted, text);
    question.yesByDefault = yesByDefault;
    Ask(question, answer, applyToAll);
    return answer == Answer::Yes ? Answer::Yes : Answer::No;
}

void CInteractiveSession::AskCheckOutLocation(int& answer, int& applyToAll, const QString& text, int mode)
{
    Ask(Question(CPromptKind::CheckOutLocation, text, 0, mode), answer, applyToAll);
}

// The question carries host, port and both fingerprints as separate fields and no text, so the
// prompter has to word it.
int CInteractiveSession::AskTrustCertificateAuthority(
    const QString& host, int port, const QString& fingerprint, const QString& previousFingerprint)
{
    CPromptQuestion question;
    question.kind = CPromptKind::TrustCertificateAuthority;
    question.host = host;
    question.port = port;
    question.fingerprint = fingerprint;
    question.previousFingerprint = previousFingerprint;
    int answer = 0;
    int applyToAll = 0;
    Ask(question, answer, applyToAll);
    return answer == Answer::Yes ? 1 : 0;
}

int CInteractiveSession::AskAcceptTransportWithoutSsl(const QString& host, int port, int transportMode)
{
    CPromptQuestion question;
    question.kind = CPromptKind::AcceptTransportWithoutSsl;
    question.host = host;
    question.port = port;
    question.transportMode = transportMode;
    // The arg call with two strings replaces both places in one pass, so a "%2" within host is not
    // taken for the port. That form needs strings, hence QString::number.
    question.text = QStringLiteral("The server %1:%2 used SSL before, but now offers a connection without "
                                   "SSL. Your password would not be protected. Connect anyway?")
                        .arg(host, QString::number(port));
    int answer = 0;
    int applyToAll = 0;
    Ask(question, answer, applyToAll);
    return answer == Answer::Yes ? 1 : 0;
}

void CInteractiveSession::ReportMissingTool(const QString& text)
{
    if (m_missingToolReported)
        return;
    // Set before asking, so a question that ends cancelled also counts as shown; the answer itself
    // is not used.
    m_missingToolReported = true;
    int answer = 0;
    int applyToAll = 0;
    Ask(Question(CPromptKind::MissingProgram, text), answer, applyToAll);
}
