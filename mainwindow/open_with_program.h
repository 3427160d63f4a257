#pragma once

#include <QString>
#include <QStringList>

class ILauncher;

// The program's arguments for a file: the template split like a command line (quotes group words);
// "%FILE%" inside an argument stands for the path, which stays inside that one argument; without
// "%FILE%" the path is the last argument. No shell ever sees the path.
QStringList ViewerArguments(const QString& argumentTemplate, const QString& path);

// Opens the file with the program from its argument vector (ViewerArguments), or with the desktop's
// default program when program is empty; false when it could not be started.
bool OpenWithProgram(
    ILauncher* launcher, const QString& path, const QString& program, const QString& arguments);
