#pragma once

#include "mainwindow/ui_services.h"

#include <memory>

class CHelpWindow;

// The program's help: the help pages compiled into the program, shown in the program's own help
// window (made on first use and kept for the run). A topic without a page of its own opens the table
// of contents, so every request answers. Runs on the user-interface thread.
class CHelpPagesService : public IHelpViewer
{
public:
    CHelpPagesService();
    ~CHelpPagesService() override;
    CHelpPagesService(const CHelpPagesService&) = delete;
    CHelpPagesService& operator=(const CHelpPagesService&) = delete;

    void ShowHelpTopic(int contextId) override;
    void ShowContents() override;
    void ShowIndex() override;
    void ShowSearch() override;

    // The help window once a request opened it, else nullptr.
    CHelpWindow* Window() const { return m_window.get(); }

private:
    CHelpWindow& TheWindow();

    std::unique_ptr<CHelpWindow> m_window;
};
