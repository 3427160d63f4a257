/*
 * Checks names and server paths by rule and reports the outcome as a message, and splits local
 * paths. The file and project name checks share one routine and differ in the prefix of their
 * message; the path check applies the project name check to each component.
 */
#include "foundation/name_checks.h"

#include "foundation/completed_message.h"

#include <QStringList>

#include <utility>

namespace {

const QString InvalidCharacterText = QStringLiteral("Invalid character:$ % \\ / : ; * ? \" < > |");
// The message above lists these same characters, so the two must be changed together.
const QString RefusedCharacters = QStringLiteral("\\/:;*?\"<>|%$");

// An empty name never enters the loop and so counts as refused too.
bool IsEmptyOrOnlyDots(const QString& name)
{
    for (QChar c : name) {
        if (c != u'.') {
            return false;
        }
    }
    return true;
}

bool HasRefusedCharacter(const QString& name)
{
    for (QChar c : name) {
        if (RefusedCharacters.contains(c)) {
            return true;
        }
    }
    return false;
}

bool ValidateItemName(QString name, QString& message, const QString& invalidNamePrefix)
{
    // Trims the local copy, so the caller's name keeps its white space.
    name = name.trimmed();
    if (IsEmptyOrOnlyDots(name)) {
        message = invalidNamePrefix + name;
        return false;
    }
    if (HasRefusedCharacter(name)) {
        message = InvalidCharacterText;
        return false;
    }
    message = CompletedMessage();
    return true;
}

} // namespace

bool ValidateProjectName(QString name, QString& message)
{
    return ValidateItemName(std::move(name), message, QStringLiteral("Invalid project name: "));
}

bool ValidateFileName(QString name, QString& message)
{
    return ValidateItemName(std::move(name), message, QStringLiteral("Invalid file name: "));
}

bool ValidateProjectPath(QString path, QString& message)
{
    path = path.trimmed();
    const QString invalidPath = QStringLiteral("Invalid project name: ") + path;
    if (path.size() < 2 || !path.startsWith(QStringLiteral("$/"))) {
        message = invalidPath;
        return false;
    }
    if (path.size() == 2) {
        return true; // the root
    }
    // Caught before the split so that the message shows the whole path, not an empty component.
    if (path.contains(QStringLiteral("//"))) {
        message = invalidPath;
        return false;
    }
    // "$/a/b" gives "a" and "b". A trailing slash, as in "$/a/", gives an empty last component,
    // which the name check refuses.
    const QStringList components = path.mid(2).split(u'/');
    for (const QString& component : components) {
        if (!ValidateProjectName(component, message)) {
            return false;
        }
    }
    message = CompletedMessage();
    return true;
}

// "/a/b.txt" gives "/a" and "b.txt", while "/b" gives "/" and "b".
void SplitLocalPath(const QString& path, QString& folder, QString& name)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        folder.clear();
        name = path;
        return;
    }
    name = path.mid(slash + 1);
    folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
}
