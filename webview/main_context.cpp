/*
 * Keeps the one live context in a file-level pointer that construction sets and destruction
 * clears.
 */
#include "main_context.h"

namespace browser {

namespace {
MainContext* g_main_context = nullptr;
}  // namespace

MainContext* MainContext::Get() { return g_main_context; }

MainContext::MainContext() { g_main_context = this; }

MainContext::~MainContext() { g_main_context = nullptr; }

}  // namespace browser
