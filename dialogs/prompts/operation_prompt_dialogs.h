#pragma once

#include "operations/operation_prompts.h"

// The user interface's answers to the questions of a running operation: each question is shown as
// its dialog (or, for the connection questions and the local delete, a message box), modal over the
// Command Status window the session hands in.
//
// Only the check-out question has a default button; Enter never replaces a file, deletes a local copy,
// trusts an authority or accepts an unencrypted connection by itself. Any way of closing a question
// other than its answering buttons answers "cancelled" (or No where a question has no Cancel).
//
// User-interface thread only (the session calls Ask there, blocking-queued from the worker). Holds
// no state between questions.
class COperationPromptDialogs : public IOperationPrompter
{
public:
    CPromptAnswer Ask(const CPromptQuestion& question, QObject* parent) override;

private:
    static CPromptAnswer AskTrustCertificateAuthority(const CPromptQuestion& question, QObject* parent);
    static CPromptAnswer AskYesNo(
        const QString& text, unsigned icon, QObject* parent, bool yesByDefault = false);
};
