#pragma once

#include "foundation/message_service.h"
#include "mainwindow/ui_services.h"

#include <memory>

class QMessageBox;
class QWidget;

// The message service of the program: a QMessageBox with the product caption (when the caller gives
// none), the style's icon and buttons, and its default button. Runs on the user-interface thread.
class CQtMessageService : public IMessageService
{
public:
    int ShowMessageBox(QObject* owner, const QString& caption, const QString& text, unsigned style,
        int helpContextId) override;
    // The box ShowMessageBox runs, made but not shown (the gallery pictures it).
    static std::unique_ptr<QMessageBox> MakeMessageBox(
        QObject* owner, const QString& caption, const QString& text, unsigned style);
    // How wide a window must be for its title bar to show its caption whole.
    static int CaptionWidth(const QWidget& window);
};

class CQtFileDialogs : public IFileDialogs
{
public:
    QString GetOpenFileName(
        QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override;
    QStringList GetOpenFileNames(
        QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override;
    QString GetSaveFileName(
        QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override;
    QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& folder) override;
    QString GetProgramFileName(QWidget* parent, const QString& caption, const QString& folder) override;
    QString GetSaveFileNameWithSuffix(QWidget* parent, const QString& caption, const QString& folder,
        const QString& filter, const QString& defaultSuffix) override;
};

// QDesktopServices for pages, the desktop's opener (xdg-open) for local files and folders, QProcess with
// an argument vector for programs. A file that no application opens is reported in a message box
// that gives the reason, once the opener has said so.
class CQtLauncher : public ILauncher
{
public:
    bool OpenUrl(const QUrl& url) override;
    // The text of that message box for the opener's exit code and error output.
    static QString OpenFailureText(const QString& path, int exitCode, const QByteArray& errorOutput);
    bool StartProgram(const QString& program, const QStringList& arguments, QString& message) override;
};

class CQtKeyboardState : public IKeyboardState
{
public:
    bool IsShiftDown() const override;
};
