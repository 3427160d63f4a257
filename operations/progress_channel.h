#pragma once

#include "operations/status_line.h"

#include <QString>

#include <mutex>

// The mailbox between an operation's worker and the user interface. Lines are a queue delivered
// exactly once in posting order; progress is one cell that keeps its latest value; done and the
// result are written once at the end. Every member is touched only under the lock, and the lock is
// held only for the copy in or out.
class CProgressChannel
{
public:
    CProgressChannel() = default;
    virtual ~CProgressChannel() = default;
    CProgressChannel(const CProgressChannel&) = delete;
    CProgressChannel& operator=(const CProgressChannel&) = delete;

    void PostLine(const QString& text, int kind);
    // No range check: a later value replaces an earlier one, also a smaller one.
    void SetProgress(int percent);
    void SetDone(int done, int result);
    // Moves every queued line out (any argument may be null) and reads done and progress in the same
    // lock hold, so a done flag comes with every line posted before it.
    void TakeAll(CStatusLineArray* lines, int* done, int* progress);
    int GetResult() const;

private:
    mutable std::mutex m_lock;
    int m_done = 0;
    int m_progress = 0;
    CStatusLineArray m_lines;
    int m_result = 0;
};
