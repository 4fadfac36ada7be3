// A visitor for a frame's source or text, for tests that wait for it.
#pragma once

#include <string>

#include "cef_browser.h"

namespace testutil {

// Keeps the text a frame hands it (its source or text).
class StringGetter : public CefStringVisitor {
 public:
  void Visit(const CefString& s) override {
    text = s.ToString();
    done = true;
  }
  std::string text;
  bool done = false;
  IMPLEMENT_REFCOUNTING(StringGetter);
};

}  // namespace testutil
