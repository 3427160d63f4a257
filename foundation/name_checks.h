#pragma once

#include <QString>

// Checks of project and file names before they are created, renamed or used. Each returns true with
// message "Completed" for a valid name, or false with a message for the user.

// A project's own name: not empty, not made only of dots, none of \ / : ; * ? " < > | % $.
// White space at both ends is ignored.
bool ValidateProjectName(QString name, QString& message);

// A file's own name: the same rules as a project name.
bool ValidateFileName(QString name, QString& message);

// A server path "$/a/b": each component must be a valid project name; no "//", no trailing '/'.
// The root "$/" is valid and leaves message as it was.
bool ValidateProjectPath(QString path, QString& message);

// Splits a local path at its last '/': name = the text after it (the whole path when there is
// none), folder = the text before it (empty when there is none; "/" for an item in the root).
void SplitLocalPath(const QString& path, QString& folder, QString& name);
