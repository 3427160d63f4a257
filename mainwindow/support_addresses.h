#pragma once

#include <QString>

class CRegistryStore;

// The web addresses that Help > Knowledge Base, Support Forum and Technical Support open: text values
// of the program's settings key in the user hive (ExplorerSettingsKey). A command whose address is
// not set has nothing to open and is hidden. Read once when the main window starts.
namespace SupportAddresses {

inline constexpr const char* KnowledgeBaseValue = "Knowledge Base Address";
inline constexpr const char* SupportForumValue = "Support Forum Address";
inline constexpr const char* TechnicalSupportValue = "Technical Support Address";

// The value name of the command's address; empty for any other command.
QString ValueName(int commandId);
// The command's address trimmed of white space; empty when none is set.
QString Read(CRegistryStore& userHive, int commandId);

} // namespace SupportAddresses
