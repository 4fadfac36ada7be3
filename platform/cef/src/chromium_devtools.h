// The developer tools of a Chromium page: the engine's own front end, as a
// page of the engine, talks to the inspected page's target through a relay
// of ours (devtools_relay.h). chromium_devtools.cpp.
#pragma once

#include <memory>
#include <string>

#include "engine.h"

namespace cef_internal {

class EngineDevTools {
 public:
  virtual ~EngineDevTools() {}
  // The address of the front end that inspects the page.
  virtual std::string FrontEndUrl() const = 0;
};

// Starts the relay for the tools of the page whose host is inspected (a
// page of the running engine); null when it can't. The front end the
// address names is attached to that page's target whenever it connects;
// destroying the result detaches it and ends the relay. UI thread.
std::unique_ptr<EngineDevTools> StartEngineDevTools(const PageHost* inspected);

}  // namespace cef_internal
