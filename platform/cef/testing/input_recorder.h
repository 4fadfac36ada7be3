// The test library's page observer: every page is wrapped in one that writes
// down what reaches it, as text lines the tests compare, and that can show a
// popup widget of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cef_browser.h"

namespace cef_test {
namespace recorder {

// Attaches the observer to the runtime (once; pages created before are not
// seen). UI thread or before the runtime starts.
void Attach();
// Lines and scripts since the last call for the browser's page; empty when
// it has none. UI thread.
std::vector<std::string> TakeInput(int browser_id);
std::vector<std::string> TakeScripts(int browser_id);
// Adds a line of the test library's own (a hook's outcome). UI thread.
void Note(int browser_id, const std::string& line);
// Shows the page's popup widget at rect (view coordinates) or hides it.
// UI thread.
void ShowPopup(int browser_id, bool show, const CefRect& rect);
// Stands in for the save dialog; an empty function brings it back.
void SetSaveDialog(std::function<bool(std::wstring* path)> dialog);
// Stands in for the look-up of the Chromium engine's programs; an empty
// function brings the file system back.
void SetEngineLookup(std::function<bool(const std::string& unix_path)> exists);

}  // namespace recorder
}  // namespace cef_test
