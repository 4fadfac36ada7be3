// The runtime's one seam for its test library: an observer that sees every
// page. The test library attaches it; in the programs it stays null.
#pragma once

#include <memory>
#include <string>

#include "engine.h"

namespace cef_internal {

// Sees what the runtime does with its pages. UI thread.
class PageObserver {
 public:
  virtual ~PageObserver() {}
  // A new browser's page; the browser talks to what this returns (the page
  // itself, or one that passes every call on to it).
  virtual std::unique_ptr<Page> Observe(PageHost* host, std::unique_ptr<Page> page) = 0;
  // A right click built a menu that is left with items.
  virtual void ContextMenuShown(PageHost* host, int items) = 0;
  // Stands in for the downloads' save dialog when it returns true; *save
  // then tells whether to save at *path (which it may change).
  virtual bool SaveDialog(std::wstring* path, bool* save) = 0;
  // Stands in for looking up one of the Chromium engine's programs (by its
  // Unix path) when it returns true; *found then tells whether it is there.
  virtual bool FindEngineProgram(const std::string& unix_path, bool* found) = 0;
};

// The observer in use; null (the programs' case) means none.
PageObserver* CurrentPageObserver();

}  // namespace cef_internal
