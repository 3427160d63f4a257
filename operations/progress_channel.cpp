/*
 * Carries status lines, progress and the end of an operation from the worker to the window under
 * one mutex.
 */
#include "operations/progress_channel.h"

void CProgressChannel::PostLine(const QString& text, int kind)
{
    std::lock_guard lock(m_lock);
    m_lines.push_back(CStatusLine {text, kind});
}

void CProgressChannel::SetProgress(int percent)
{
    std::lock_guard lock(m_lock);
    m_progress = percent;
}

void CProgressChannel::SetDone(int done, int result)
{
    // One lock hold sets both, so a reader who saw done gets the matching result.
    std::lock_guard lock(m_lock);
    m_done = done;
    m_result = result;
}

void CProgressChannel::TakeAll(CStatusLineArray* lines, int* done, int* progress)
{
    CStatusLineArray taken;
    {
        std::lock_guard lock(m_lock);
        if (lines != nullptr)
            taken.swap(m_lines);
        if (done != nullptr)
            *done = m_done;
        if (progress != nullptr)
            *progress = m_progress;
    }
    // The caller's old lines are freed here, after the lock is released.
    if (lines != nullptr)
        *lines = std::move(taken);
}

int CProgressChannel::GetResult() const
{
    std::lock_guard lock(m_lock);
    return m_result;
}
