// The Chromium engine's clipboard shared with Windows, both ways. Headless
// Chromium keeps a clipboard of its own; a hidden helper page of the engine
// (at an origin no site can have, granted the clipboard there alone) hears
// every change of it, whichever page made it, and reads it, so a page's copy
// and cut reach the Windows clipboard; before a page pastes, it writes the
// Windows clipboard's text into the engine's. Without the helper (it could
// not start) pages keep the engine's own clipboard. UI thread.
#pragma once

#include <functional>
#include <string>

#include "json.h"

namespace cef_internal {

// Starts the helper page in the engine of |generation|, which has just
// started. The one place the helper is made.
void StartClipboardHelper(int generation);

// A helper page that ends is made again this many times per engine.
const int kClipboardHelperRestarts = 3;

// An event of the engine's browser-wide session: the helper's target
// crashing or destroyed (its session's end comes as the sinks' Detached).
void ClipboardRootEvent(const std::string& method, const json::Value& params);

// Before a paste reaches a page: runs |done| once the engine's clipboard
// holds the Windows clipboard's text (nothing when it holds no text), or
// that could not be done; at once when the two hold the same already or
// there is no helper.
void BeforePaste(std::function<void()> done);

// The helper page's target; empty while there is none.
std::string ClipboardHelperTarget();

// What the helper page reports of the engine's clipboard.
struct ClipboardReport {
  bool over = false;  // its text is longer than kMaxClipboardUnits: none is taken
  std::wstring text;
  std::string html;  // UTF-8; empty when there is none or it is over the bound
};
// Reads a report ({"text": T, "html": H}, or {"over": true}); false when v
// is no object. The bound holds whatever v says.
bool ReadClipboardReport(const json::Value& v, ClipboardReport* out);

}  // namespace cef_internal
