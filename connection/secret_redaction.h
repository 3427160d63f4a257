#pragma once

#include <QString>

// Text from the server about a deploy may repeat the FTP login it was given: the password, or a
// "scheme://user:password@host" address. Before such text reaches an output line or a message, every
// occurrence of the password and the password part of every such address becomes this mask.
inline constexpr const char* RedactedSecretMask = "********";

QString RedactSecret(const QString& text, const QString& password);
