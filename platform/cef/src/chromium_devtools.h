// The developer tools of a Chromium page: the engine's own front end, as a
// page of the engine, talks to the inspected page's target through a relay
// of ours (devtools_relay.h). chromium_devtools.cpp.
#pragma once

#include <functional>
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
// address names is attached to that page's current target, on whichever
// engine runs then, whenever it connects; when the page loses that target
// to a new one, reload is run so that the front end connects again.
// Destroying the result detaches it and ends the relay. UI thread.
std::unique_ptr<EngineDevTools> StartEngineDevTools(const PageHost* inspected,
                                                    std::function<void()> reload);

}  // namespace cef_internal
