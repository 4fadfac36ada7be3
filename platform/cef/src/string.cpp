// Text conversions and calendar times of the runtime.
#include <windows.h>

#include <cstdlib>

#include "internal/cef_string.h"
#include "internal/cef_types.h"

void CefString::FromString(const std::string& utf8) {
  str_.clear();
  if (utf8.empty()) return;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return;
  str_.resize(n);
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &str_[0], n);
}

std::string CefString::ToString() const {
  if (str_.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, str_.data(), static_cast<int>(str_.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, str_.data(), static_cast<int>(str_.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

CefTime::CefTime(time_t t) { SetTimeT(t); }

void CefTime::SetTimeT(time_t t) { cef_time_from_timet(t, this); }

time_t CefTime::GetTimeT() const {
  time_t t = 0;
  cef_time_to_timet(this, &t);
  return t;
}

int cef_time_to_timet(const cef_time_t* cef_time, time_t* out) {
  if (!cef_time || !out) return 0;
  *out = 0;
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(cef_time->year);
  st.wMonth = static_cast<WORD>(cef_time->month);
  st.wDay = static_cast<WORD>(cef_time->day_of_month);
  st.wHour = static_cast<WORD>(cef_time->hour);
  st.wMinute = static_cast<WORD>(cef_time->minute);
  st.wSecond = static_cast<WORD>(cef_time->second);
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  const unsigned long long kEpoch = 116444736000000000ULL;  // 1970-01-01 in FILETIME units
  if (u.QuadPart < kEpoch) return 0;
  *out = static_cast<time_t>((u.QuadPart - kEpoch) / 10000000ULL);
  return 1;
}

int cef_time_from_timet(time_t t, cef_time_t* cef_time) {
  if (!cef_time) return 0;
  ULARGE_INTEGER u;
  u.QuadPart = static_cast<unsigned long long>(t) * 10000000ULL + 116444736000000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = u.LowPart;
  ft.dwHighDateTime = u.HighPart;
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ft, &st)) return 0;
  cef_time->year = st.wYear;
  cef_time->month = st.wMonth;
  cef_time->day_of_week = st.wDayOfWeek;
  cef_time->day_of_month = st.wDay;
  cef_time->hour = st.wHour;
  cef_time->minute = st.wMinute;
  cef_time->second = st.wSecond;
  cef_time->millisecond = st.wMilliseconds;
  return 1;
}
