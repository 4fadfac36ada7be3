// The page engine that drives a real Chromium over its debugging protocol.
// One engine process serves every browser of the runtime; each browser is
// one page (target) of it.
#pragma once

#include <memory>
#include <string>

#include "engine.h"

namespace cef_internal {

// Whether the engine can run here; why (for the log) either way.
bool ChromiumAvailable(std::string* why);
// At CefInitialize: the real engine when it can run here, unless the
// environment says QUORVALE_PAGE_ENGINE=scripted (as the tests do); the
// choice and its reason go to the log. Its profile lives in the cache path.
void ChoosePageEngine(const CefSettings& settings);
bool ChromiumChosen();
// The folder that holds the engine's private profile; set before the first
// page (the runtime passes its cache path).
void SetChromiumProfileFolder(const std::wstring& folder);
std::unique_ptr<Page> CreateChromiumPage(PageHost* host);
// Closes the engine process, if one runs. UI thread.
void ShutdownChromiumEngine();
// The engine's Linux process id; 0 when none runs. UI thread.
unsigned long ChromiumEnginePid();
// Pages the engine holds open (its own count, asked over the protocol); -1
// when no engine answers. UI thread.
int ChromiumPageCount();

// ASCII letters in lower case; every other byte as it is.
std::string LowerAscii(std::string s);

// The address the engine loads for one the program asked for: a scheme the
// engine doesn't know travels on an http origin under .invalid, a Windows
// file address names the file by its Unix path.
std::string ToEngineUrl(const std::string& url);
// And back: the address the program sees.
std::string FromEngineUrl(const std::string& url);
// References to the program's own schemes inside a served text, rewritten
// to their engine addresses.
std::string RewriteSchemeReferences(const std::string& text);

}  // namespace cef_internal
