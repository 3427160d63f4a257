/*
 * Turns a file path and a command template into a launch. The template is split first and the path
 * put in afterwards, so spaces or quotes in the path cannot split an argument.
 */
#include "mainwindow/open_with_program.h"

#include "mainwindow/ui_services.h"

#include <QProcess>
#include <QUrl>

QStringList ViewerArguments(const QString& argumentTemplate, const QString& path)
{
    QStringList arguments = QProcess::splitCommand(argumentTemplate);
    bool placed = false;
    for (QString& argument : arguments)
        if (argument.contains(QLatin1String("%FILE%"))) {
            argument.replace(QLatin1String("%FILE%"), path);
            placed = true;
        }
    // An empty template splits into no arguments, so the path is then the only one.
    if (!placed)
        arguments << path;
    return arguments;
}

bool OpenWithProgram(
    ILauncher* launcher, const QString& path, const QString& program, const QString& arguments)
{
    if (launcher == nullptr)
        return false;
    if (program.isEmpty())
        return launcher->OpenUrl(QUrl::fromLocalFile(path));
    QString message;
    return launcher->StartProgram(program, ViewerArguments(arguments, path), message);
}
