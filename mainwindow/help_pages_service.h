#pragma once

#include "mainwindow/ui_services.h"

#include <QString>

#include <functional>

// The program's help: local help pages when they are installed (a folder of HTML pages, index.html its
// table of contents and topic<context id>.html one page each), opened through the launcher. Without
// them it says "Help is not available" in the Output pane, once per run, and asks for nothing more.
// Runs on the user-interface thread.
class CHelpPagesService : public IHelpViewer
{
public:
    using OutputLine = std::function<void(const QString& text, int kind)>;

    CHelpPagesService(QString helpFolder, ILauncher& launcher, OutputLine output);

    void ShowHelpTopic(int contextId) override;
    void ShowContents() override;
    void ShowIndex() override;
    void ShowSearch() override;

    // The folder the installed program looks in: share/keystead/help beside its bin folder.
    static QString InstalledHelpFolder();
    static constexpr const char* NotAvailableLine = "Help is not available";

private:
    void OpenPage(const QString& page);

    QString m_folder;
    ILauncher& m_launcher;
    OutputLine m_output;
    bool m_saidNotAvailable = false;
};
