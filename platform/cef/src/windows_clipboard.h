// The Windows clipboard as the runtime's pages share it: text and HTML put on
// it, text read from it. UI thread (the clipboard is opened for a window of
// the runtime's).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace cef_internal {

// The most UTF-16 units of clipboard text (and of HTML) that travel between
// a page and Windows, either way: some thousands of pages of text, beyond any
// copy a user means to paste. The 32-bit program holds the data several
// times over while it moves (the engine's message, its parsed value, the
// UTF-16 copy, the global memory), so this keeps that to some tens of
// megabytes whatever a page puts on the clipboard.
const size_t kMaxClipboardUnits = 4u << 20;

// The text of a CF_UNICODETEXT block of |bytes| bytes: up to its first NUL,
// or its end when it has none (an odd last byte is not read). False, with
// out emptied, when that is longer than |max_units|.
bool TextOfBlock(const void* block, size_t bytes, size_t max_units, std::wstring* out);

// Lone line feeds as Windows text has them ("\r\n"); other text unchanged.
std::wstring WindowsLineEnds(const std::wstring& text);

// Empties the clipboard for |owner| and puts text (CF_UNICODETEXT, line ends
// made Windows ones) and the HTML fragment ("HTML Format") on it, each
// only when not empty. False when the clipboard could not be opened
// (another program holds it open: the caller may try again later, nothing
// waits here) or something could not be put.
bool PutWindowsClipboard(HWND owner, const std::wstring& text, const std::string& html);

// Reads the clipboard's text (CF_UNICODETEXT; Windows makes it from the
// other text formats): empty when it has none; empty with too_long set when
// it is longer than kMaxClipboardUnits. False when the clipboard could not be
// opened (another program holds it open), at once.
bool ReadWindowsClipboard(HWND owner, std::wstring* text, bool* too_long);

}  // namespace cef_internal
