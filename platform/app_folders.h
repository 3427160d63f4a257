#pragma once

#include <QString>

// The program's identity for QStandardPaths: organisation "Vortelian", application "Brimvault Keystead".
namespace AppIdentity {
inline constexpr const char* Organization = "Vortelian";
inline constexpr const char* Application = "Brimvault Keystead";
inline constexpr const char* MessageCaption = "Vortelian Brimvault Keystead";
} // namespace AppIdentity

// Sets the Qt application identity; call once before any QStandardPaths lookup.
void InitAppIdentity();
