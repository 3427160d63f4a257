#pragma once

#include <QString>
#include <QStringList>

#include "foundation/help_service.h"

class IMessageService;
class QUrl;
class QWidget;

// The platform's file dialogs. Each returns what the user chose, empty when the dialog was cancelled.
class IFileDialogs
{
public:
    virtual ~IFileDialogs() = default;
    virtual QString GetOpenFileName(
        QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
        = 0;
    virtual QStringList GetOpenFileNames(
        QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
        = 0;
    virtual QString GetSaveFileName(
        QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
        = 0;
    virtual QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // The open dialog for a program to run: it opens listing the executable files of a folder ("Programs"),
    // with every file a choice of filter away ("All files").
    virtual QString GetProgramFileName(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // The save dialog that puts defaultSuffix (no dot) on a name typed without an extension before it
    // asks whether an existing file of that name may be replaced.
    virtual QString GetSaveFileNameWithSuffix(QWidget* parent, const QString& caption, const QString& folder,
        const QString& filter, const QString& defaultSuffix)
        = 0;
};

// Starts other programs and opens documents and web pages. Programs get their arguments as a vector,
// never through a shell.
class ILauncher
{
public:
    virtual ~ILauncher() = default;
    // Opens a web page or a local file or folder with the desktop's default program.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Starts the program detached; false with a message when it could not be started.
    virtual bool StartProgram(const QString& program, const QStringList& arguments, QString& message) = 0;
};

// The state of the keyboard's modifier keys, as the user holds them now.
class IKeyboardState
{
public:
    virtual ~IKeyboardState() = default;
    virtual bool IsShiftDown() const = 0;
};

// The program's help as the main window's Help menu opens it: a topic by context id, the table of
// contents, the index and the search page.
class IHelpViewer : public IHelpService
{
public:
    virtual void ShowContents() = 0;
    virtual void ShowIndex() = 0;
    virtual void ShowSearch() = 0;
};

// The services through which windows and commands reach the user and the desktop. The program fills
// it with the Qt forms (qt_ui_services.h); tests with recording or scripted fakes. The services must
// outlive every window given them.
struct CUiServices
{
    IMessageService* messages = nullptr;
    IFileDialogs* fileDialogs = nullptr;
    ILauncher* launcher = nullptr;
    IKeyboardState* keyboard = nullptr;
    IHelpViewer* help = nullptr;
};
