#pragma once

#include <QString>

class QObject;

// Style flags of a message box; the values are the ones the callers were written against.
namespace MessageBoxStyle {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned OkCancel = 0x1;
inline constexpr unsigned YesNoCancel = 0x3;
inline constexpr unsigned YesNo = 0x4;
inline constexpr unsigned IconError = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconWarning = 0x30;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned DefaultButton2 = 0x100;
inline constexpr unsigned ButtonMask = 0xF;
inline constexpr unsigned IconMask = 0xF0;
inline constexpr unsigned DefaultButtonMask = 0xF00;
} // namespace MessageBoxStyle

// The button a message box ended with.
namespace MessageBoxResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace MessageBoxResult

// Shows a modal message box and returns the button chosen. The program installs one built on
// QMessageBox; tests install a scripted one. Called on the user-interface thread only.
class IMessageService
{
public:
    virtual ~IMessageService() = default;
    virtual int ShowMessageBox(
        QObject* owner, const QString& caption, const QString& text, unsigned style, int helpContextId)
        = 0;
};

// Stands in until the user interface installs its service: writes the text to standard error and
// answers with the default button of the style.
class CConsoleMessageService : public IMessageService
{
public:
    int ShowMessageBox(QObject* owner, const QString& caption, const QString& text, unsigned style,
        int helpContextId) override;

    // The button a box of this style answers when the user just presses Enter.
    static int DefaultButton(unsigned style);
};

// The process-wide message service: the installed one, else a console one. The program installs
// its service once at start-up; SetMessageService(nullptr) restores the console one. The service
// must outlive its installation.
IMessageService& MessageService();
void SetMessageService(IMessageService* service);
