#pragma once

// User key files (".sek") as the issuing side writes them for the Blowfish login: one per sample
// account, for trying that mode by hand (the client imports them with Tools > Import Blowfish User Key).
#include <QByteArray>
#include <QString>

namespace testserver {

// The bytes of one key file: UTF-16LE lines of markers and values, the key enciphered under the
// issuer's database key and an MD4 hash over the values.
QByteArray EncodeUserKeyFile(const QString& user, const QString& serverName, const QByteArray& key);

// Writes "<user>.sek" for every sample account into folder (created when missing): each a new file of
// mode 0600 from its creation, synced and renamed into place, the folder synced. Removes first the
// temp copies a killed run left ("<user>.sek.keytmp-..."). Returns the paths written; an empty list
// when the folder or a file could not be written.
QStringList WriteSampleKeyFiles(const QString& folder, const QString& serverName);

} // namespace testserver
