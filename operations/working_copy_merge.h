#pragma once

#include <QString>

class COperationClient;

// Merges a newer server version into a working copy, given the version the copy is based on (base)
// and the newer one (theirs) in temporary files. The working copy changes only when the merge was
// completed; a merge that failed, was closed unfinished or was not confirmed leaves it as it was.
//
// With the option "Use Visual Merge" at "Only if there are conflicts" the versions are first merged
// here, line by line; a merge without conflicts is taken as it stands and the program opens only
// for conflicts and for files that are not text.
//
// The program merges into a temporary copy of the working copy (resultCopy, removed afterwards); its result
// counts only after the program ended with exit code 0, and, when the copy came back unchanged and
// confirmUnchanged is set, after the user answered Yes to "Was the merge completed?".
//
// Runs on the operation's worker thread and blocks while the merge program runs.
class CWorkingCopyMerge
{
public:
    struct Files
    {
        QString base;
        QString theirs;
        QString workingCopy;
        QString resultCopy;
        QString theirsLabel; // the server version, as the merge program shows it
        QString yoursLabel; // the working copy's pane; its path when empty
    };

    CWorkingCopyMerge(COperationClient& client, const QString& program);

    // True when the working copy now holds the merge; otherwise false with the reason in error.
    bool Merge(const Files& files, bool confirmUnchanged, QString& error);

private:
    bool OpensProgramOnlyOnConflict() const;
    bool MergeWithProgram(const Files& files, const QByteArray& yours, bool confirmUnchanged, QString& error);

    COperationClient& m_client;
    QString m_program;
};
