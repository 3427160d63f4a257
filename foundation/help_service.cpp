/*
 * Keeps one process-wide pointer to the installed help service; HelpService reads it anew on each
 * call and falls back to a console object built on first use.
 */
#include "foundation/help_service.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<IHelpService*> g_installedService {nullptr};

} // namespace

void CConsoleHelpService::ShowHelpTopic(int contextId)
{
    std::fprintf(stderr, "No help is installed for topic %d.\n", contextId);
}

IHelpService& HelpService()
{
    static CConsoleHelpService console;
    IHelpService* installed = g_installedService.load();
    return installed ? *installed : console;
}

void SetHelpService(IHelpService* service)
{
    g_installedService.store(service);
}
