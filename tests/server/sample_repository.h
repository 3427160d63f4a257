#pragma once

#include "tests/server/repository_model.h"

#include <QString>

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

// Adds every regular file under a local folder, keeping its sub-folders as projects under "$/".
// Symbolic links are skipped. Returns the number of files added.
int ImportFolder(Repository& repo, const QString& folder);
// Imports the sub-folders "1", "2", ... of folder in turn, each the tree at that version: a file seen
// before is checked in as its next version. The number of versions imported.
int ImportVersionFolders(Repository& repo, const QString& folder);

} // namespace testserver
