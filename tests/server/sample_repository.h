#pragma once

#include "tests/server/repository_model.h"

#include <QString>

#include <functional>

namespace testserver {

// Sample accounts: name, password, the 16-character Blowfish user key and the days until the password
// expires. The last account's password has expired, so its every login starts with the forced change.
struct SampleAccount
{
    const char* name;
    const char* password;
    const char* blowfishKey;
    int16_t passwordDays;
};
inline constexpr SampleAccount SampleAccounts[] = {
    {"admin", "admin", "AdminSampleKey01", PasswordDaysAfterChange},
    {"alice", "wonderland", "AliceSampleKey02", PasswordDaysAfterChange},
    {"expired", "expired", "ExpiredSampleK03", 0},
};
inline constexpr const char* SampleRepositoryName = "Sample";

// The sample users and the repository record "Sample", without any items.
void LoadSampleAccounts(Repository& repo);

// Users, one repository "Sample" and a few projects and files with history, a label, a check out
// and a shelveset. Dates are fixed so that listings are the same on every run.
void LoadSampleRepository(Repository& repo);

// Receives one warning line of an import.
using ImportWarning = std::function<void(const QString& line)>;

// Adds every regular file under a local folder, keeping its sub-folders as projects under "$/".
// Symbolic links are skipped. The repository, like the protocol's paths, tells names apart without
// regard to case: a file or folder whose name differs only in case from one imported before it is
// skipped, with a warning naming both (once per skipped folder), and so is a file the repository
// refuses. Returns the number of files added.
int ImportFolder(Repository& repo, const QString& folder, const ImportWarning& warn = {});
// Imports the sub-folders "1", "2", ... of folder in turn, each the tree at that version: a file seen
// before is checked in as its next version. Names that differ only in case, and a file where the
// repository holds a folder, are skipped with a warning as ImportFolder does. The number of versions
// imported.
int ImportVersionFolders(Repository& repo, const QString& folder, const ImportWarning& warn = {});

} // namespace testserver
