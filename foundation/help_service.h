#pragma once

// Opens a topic of the program's help by its context id (see CGlobalFunctions::HelpContextForDialog).
// The program installs one that opens the local help pages, or says in the Output pane that none
// are installed; tests install a recording one. Called on the user-interface thread only.
class IHelpService
{
public:
    virtual ~IHelpService() = default;
    virtual void ShowHelpTopic(int contextId) = 0;
};

// Stands in until the user interface installs its service: says on standard error that no help is
// installed for the topic.
class CConsoleHelpService : public IHelpService
{
public:
    void ShowHelpTopic(int contextId) override;
};

// The process-wide help service: the installed one, else a console one. SetHelpService(nullptr)
// restores the console one. The service must outlive its installation.
IHelpService& HelpService();
void SetHelpService(IHelpService* service);
