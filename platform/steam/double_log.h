// Call log of the Steam test double: one line per call, appended to the file
// named by QV_STEAM_LOG (nothing is logged when it is unset).
#pragma once

#include <string>

namespace steam_double {

void Log(const std::string& line);
// The variable's value; empty when unset.
std::string Env(const char* name);
// True when the comma-separated QV_STEAM_MODE holds |flag|.
bool HasMode(const char* flag);

}  // namespace steam_double
