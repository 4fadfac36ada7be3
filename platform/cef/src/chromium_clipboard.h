// The Chromium engine's clipboard shared with Windows, both ways. Headless
// Chromium keeps a clipboard of its own; a hidden helper page of the engine
// (at an origin no site can have, granted the clipboard there alone) hears
// every change of it, whichever page made it, and reads it, so a page's copy
// and cut reach the Windows clipboard, in order; before a page pastes, it
// writes the Windows clipboard's text into the engine's. Nothing else ever
// changes the Windows clipboard: a reading that is no page's copy (the
// engine's own selection, the helper's own write, a reading that failed)
// leaves it be. Without the helper (it could not start) pages keep the
// engine's own clipboard. UI thread.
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

// Before a paste reaches a page: |after_input| is given a step to run once
// the page has handled the input it was given before the paste (a copy
// there comes first); then |done| runs once the engine's clipboard holds
// the Windows clipboard's text (nothing when it holds no text, or when
// another program keeps the Windows clipboard open too long), or that could
// not be done; at once when the two hold the same already or there is no
// helper. Copies heard before go to Windows first.
void BeforePaste(std::function<void(std::function<void()>)> after_input,
                 std::function<void()> done);

// The helper page's target; empty while there is none.
std::string ClipboardHelperTarget();

// The helper's session; empty while there is none.
std::string ClipboardHelperSession();

// What the helper page reports of the engine's clipboard: a reading, or
// that it could not be read.
struct ClipboardReport {
  std::string id;       // the change's; empty for a reading no change told
  bool own = false;     // the change is the helper's own write
  bool failed = false;  // the clipboard could not be read; why says why
  std::string why;
  bool over = false;  // its text is longer than kMaxClipboardUnits: none is taken
  std::wstring text;
  std::string html;  // UTF-8; empty when there is none or it is over the bound
};
// Reads a report ({"id": I, "own": B, "text": T, "html": H}, {"id": I,
// "over": true} or {"id": I, "failed": W}); false when v is no object or its id is longer
// than a change's. The bounds hold whatever v says.
bool ReadClipboardReport(const json::Value& v, ClipboardReport* out);

}  // namespace cef_internal
