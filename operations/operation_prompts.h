#pragma once

#include <QString>

class QObject;

// The questions a running operation asks the user.
enum class CPromptKind {
    UndoCheckOutChangedFile, // "Undo check out" (preselected) or "Do not undo check out"
    ReplaceLocalFile, // Replace, Merge (when possible) or Leave; without merge Leave is preselected
    CheckInUnchangedFile, // Yes, Yes All, No, No All; help page 1
    PurgeDeletedItem, // Yes, Yes All, No, No All; help page 2
    CheckOutLocation, // Yes, Yes All, No, No All; the mode is its help page
    // Trust the certificate authority an SSL server sent (first contact, or a changed one): Yes or
    // No, No being the default.
    TrustCertificateAuthority,
    // A server trusted as an SSL server now offers a connection without SSL: connect all the same?
    // Yes or No, No being the default; asked before the password is sent.
    AcceptTransportWithoutSsl,
    // The local copy of a file just deleted on the server: delete it too? Yes or No.
    DeleteLocalFile,
    // Not a question: no program is there to merge with; the text says what to install or set. OK.
    MissingProgram,
    // The merge program left a result that does not look finished, or merged a copy whose base is not
    // known: was the merge completed? Yes or No, No being the default unless yesByDefault.
    MergeCompleted,
};

struct CPromptQuestion
{
    CPromptKind kind = CPromptKind::CheckInUnchangedFile;
    QString text;
    int mergePossible = 0; // ReplaceLocalFile only
    int mode = 0; // CheckOutLocation only
    // MergeCompleted only: the text says nothing is missing from the result; Enter answers Yes.
    bool yesByDefault = false;
    // TrustCertificateAuthority and AcceptTransportWithoutSsl: the server.
    QString host;
    int port = 0;
    // AcceptTransportWithoutSsl only: the mode the server picked (0 plain, 1 Blowfish).
    int transportMode = 0;
    // TrustCertificateAuthority only: the authority's SHA-256 fingerprint and the one trusted so far
    // (empty at first contact).
    QString fingerprint;
    QString previousFingerprint;
};

// answer: 0 cancelled, 2 yes or replace, 3 no or leave, 4 merge; applyToAll is read only when the
// answer is not 0.
struct CPromptAnswer
{
    int answer = 0;
    int applyToAll = 0;
};

// Shows the questions of a running operation; the user interface implements it and tests script it.
// Ask runs on the user-interface thread, modal over parent (the Command Status window).
class IOperationPrompter
{
public:
    virtual ~IOperationPrompter() = default;
    virtual CPromptAnswer Ask(const CPromptQuestion& question, QObject* parent) = 0;
};
