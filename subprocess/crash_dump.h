// Crash handling of the child processes: a mini-dump beside the program.
#pragma once

#include <windows.h>

#include <string>

// Writes one mini-dump to path; false when the file or the dump failed.
bool WriteWebProcessDump(const wchar_t* path, EXCEPTION_POINTERS* pointers);

// Top-level filter: writes "Log\DumpLog\WebProcess.dmp" beside the program,
// tells the user, and ends the process with the exception code.
LONG WINAPI WebProcessCrashFilter(EXCEPTION_POINTERS* pointers);

// The dump folder and file for the program's folder (with its closing
// backslash); false when it is empty or either would not fit in MAX_PATH
// characters.
bool DumpPathsFor(const std::wstring& program_folder, wchar_t* folder, wchar_t* file);
