#pragma once

#include "operations/command_status_view.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <vector>

// The Command Status window without widgets: it becomes visible showAfterMs into its modal loop,
// records what the pump shows, and leaves its loop on CommandDone.
class FakeStatusView : public ICommandStatusView
{
public:
    struct Shown
    {
        std::vector<std::pair<QString, int>> lines;
        std::vector<int> progress;
        std::atomic<int> lastProgress {-1}; // for an operation's thread to wait on
        int doneCount = 0;
        bool linesBeforeShown = false;
        bool ranModal = false;
    };

    FakeStatusView(Shown& record, int showAfterMs, std::function<void()> onShown)
        : m_record(record)
        , m_showAfterMs(showAfterMs)
        , m_onShown(std::move(onShown))
    { }

    bool IsShown() const override { return m_shown; }
    QObject* PromptParent() override { return &m_window; }
    void ShowStatusLine(const QString& text, int kind) override
    {
        if (!m_shown)
            m_record.linesBeforeShown = true;
        m_record.lines.emplace_back(text, kind);
    }
    void ShowProgress(int percent) override
    {
        m_record.progress.push_back(percent);
        m_record.lastProgress = percent;
    }
    void CommandDone() override
    {
        ++m_record.doneCount;
        m_loop.quit();
    }
    void RunModal() override
    {
        m_record.ranModal = true;
        QTimer::singleShot(m_showAfterMs, &m_window, [this] {
            m_shown = true;
            if (m_onShown)
                m_onShown();
        });
        m_loop.exec();
    }

private:
    Shown& m_record;
    int m_showAfterMs;
    std::function<void()> m_onShown;
    QObject m_window;
    QEventLoop m_loop;
    bool m_shown = false;
};

// The Output pane: every line in order, and how many batches brought them.
class RecordingOutput : public IOutputWindow
{
public:
    void WriteOutput(const QString& text, int kind) override { lines.emplace_back(text, kind); }
    void WriteOutputLines(const CStatusLineArray& batch) override
    {
        ++batches;
        IOutputWindow::WriteOutputLines(batch);
    }
    std::vector<std::pair<QString, int>> lines;
    int batches = 0;
};
