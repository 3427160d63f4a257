#include "foundation/message_service.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<IMessageService*> g_installedService {nullptr};

} // namespace

int CConsoleMessageService::ShowMessageBox(
    QObject*, const QString& caption, const QString& text, unsigned style, int)
{
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    return DefaultButton(style);
}

// Icon bits are masked out and do not affect the answer. YesNo with DefaultButton2 and IconWarning
// is 0x134: the button part 0x4 and the default part 0x100 give No.
int CConsoleMessageService::DefaultButton(unsigned style)
{
    const bool second = (style & MessageBoxStyle::DefaultButtonMask) == MessageBoxStyle::DefaultButton2;
    switch (style & MessageBoxStyle::ButtonMask) {
    case MessageBoxStyle::OkCancel:
        return second ? MessageBoxResult::Cancel : MessageBoxResult::Ok;
    case MessageBoxStyle::YesNo:
    case MessageBoxStyle::YesNoCancel:
        return second ? MessageBoxResult::No : MessageBoxResult::Yes;
    default:
        return MessageBoxResult::Ok;
    }
}

IMessageService& MessageService()
{
    // Lives until the program ends, so the returned reference stays valid when no service is
    // installed.
    static CConsoleMessageService console;
    IMessageService* installed = g_installedService.load();
    return installed ? *installed : console;
}

void SetMessageService(IMessageService* service)
{
    g_installedService.store(service);
}
