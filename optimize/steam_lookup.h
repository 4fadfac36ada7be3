// Asks the Steam client on this machine where the game is installed.
#pragma once

#include <string>

// Steam application id of the game.
constexpr unsigned int kSteamGameAppId = 578080;

// The game's installation folder with a trailing backslash, from the Steam
// client library found through the registry's Steam "InstallPath". Empty when
// Steam, its client library or an answer is missing, or the answer does not
// fit the buffer.
std::wstring QuerySteamAppInstallDir();
