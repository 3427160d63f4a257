#pragma once

#include <QString>

class CRegistryStore;

// The web addresses that Help > Knowledge Base, Support Forum and Technical Support open, and the
// product page the About dialog links to: text values of the program's settings key in the user hive
// (ExplorerSettingsKey). A command whose address is not set has nothing to open and is hidden, and so
// is the About dialog's link. The commands' addresses are read once when the main window starts.
namespace SupportAddresses {

inline constexpr const char* KnowledgeBaseValue = "Knowledge Base Address";
inline constexpr const char* SupportForumValue = "Support Forum Address";
inline constexpr const char* TechnicalSupportValue = "Technical Support Address";
inline constexpr const char* ProductPageValue = "Product Page Address";

// The value name of the command's address; empty for any other command.
QString ValueName(int commandId);
// The command's address trimmed of white space; empty when none is set.
QString Read(CRegistryStore& userHive, int commandId);
// The product page's address trimmed of white space; empty when none is set.
QString ReadProductPage(CRegistryStore& userHive);

} // namespace SupportAddresses
