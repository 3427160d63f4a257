#pragma once

#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

// The class-wide list of a modeless window kind: it owns every window of the kind, open or closed.
// Closing a window only hides it and marks it closed; the closed ones are deleted when the next
// window of the kind opens, and CloseAll closes and deletes them all (the main window calls it when
// it closes). User-interface thread only.
template<class Window> class CModelessWindowList
{
public:
    // Deletes the closed windows, then takes the new one in, marked open.
    Window& Add(std::unique_ptr<Window> window)
    {
        PurgeClosed();
        m_windows.push_back({std::move(window), true});
        return *m_windows.back().window;
    }

    void MarkClosed(const Window* window)
    {
        for (Entry& entry : m_windows)
            if (entry.window.get() == window)
                entry.open = false;
    }

    bool IsOpen(const Window* window) const
    {
        return std::any_of(m_windows.begin(), m_windows.end(),
            [window](const Entry& entry) { return entry.window.get() == window && entry.open; });
    }

    void PurgeClosed()
    {
        std::vector<std::unique_ptr<Window>> closed;
        for (Entry& entry : m_windows)
            if (!entry.open)
                closed.push_back(std::move(entry.window));
        std::erase_if(m_windows, [](const Entry& entry) { return entry.window == nullptr; });
    }

    void CloseAll()
    {
        std::vector<Entry> windows = std::move(m_windows);
        m_windows.clear();
        for (Entry& entry : windows)
            if (entry.open)
                entry.window->hide();
    }

    std::vector<Window*> OpenWindows() const
    {
        std::vector<Window*> open;
        for (const Entry& entry : m_windows)
            if (entry.open)
                open.push_back(entry.window.get());
        return open;
    }

    size_t Size() const { return m_windows.size(); }

private:
    struct Entry
    {
        std::unique_ptr<Window> window;
        bool open = false;
    };
    std::vector<Entry> m_windows;
};
