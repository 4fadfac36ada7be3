// Small Windows helpers of the off-screen browser: modifier flags, the screen
// scale factor, pixel conversions and key events.
#pragma once

#include <windows.h>

#include <string>

#include "cef_base.h"

namespace browser {

typedef SHORT(WINAPI* KeyStateFn)(int virtual_key);

// Event flags of a keyboard message (wparam: virtual-key code, lparam: key
// data with the extended bit at 24).
uint32_t KeyModifiers(WPARAM wparam, LPARAM lparam);
// Event flags of a mouse message's wparam plus Alt, Num Lock and Caps Lock.
uint32_t MouseModifiers(WPARAM wparam);
// The same, reading the keyboard through get_key_state (tests use a table).
uint32_t KeyModifiersFrom(WPARAM wparam, LPARAM lparam, KeyStateFn get_key_state);
uint32_t MouseModifiersFrom(WPARAM wparam, KeyStateFn get_key_state);

// True when GetKeyState reports the key down.
bool IsKeyPressed(WPARAM wparam);

// The screen's DPI over 96, read once and kept for the process's life.
float ScreenScaleFactor();

// Logical to device pixels: floor(value * scale); a rectangle field by field.
int ToDevicePixels(int value, float scale);
CefRect ToDevicePixels(const CefRect& rect, float scale);
// Device to logical pixels: floor(value / scale); a mouse event in x and y.
int ToLogicalPixels(int value, float scale);
void ToLogicalPixels(CefMouseEvent& event, float scale);

// The browser key event for a keyboard message.
CefKeyEvent MakeKeyEvent(UINT message, WPARAM wparam, LPARAM lparam);

// A string resource of the program, at most 99 characters; empty if absent.
std::wstring LoadResourceText(int id);

// Stores ptr as the window's user data; a failed store is fatal.
void SetWindowUserData(HWND hwnd, void* ptr);
// Replaces the window procedure and returns the old one; failures are fatal.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);

}  // namespace browser
