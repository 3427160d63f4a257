#pragma once

#include <QString>

// The string table. A command's string is its status-bar prompt, a line feed and its tooltip; the
// other strings are plain texts. Empty for an unknown id.
QString LoadResourceString(int id);

// The parts of a command's string.
QString CommandPrompt(int id);
QString CommandTooltip(int id);

namespace StringId {
inline constexpr int AppTitle = 57344;
inline constexpr int IdleMessage = 57345;
} // namespace StringId
