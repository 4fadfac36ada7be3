/*
 * Declares an empty ref-counted print handler interface with no callbacks.
 */
#pragma once

#include "internal/cef_ptr.h"

class CefPrintHandler : public virtual CefBaseRefCounted {};
