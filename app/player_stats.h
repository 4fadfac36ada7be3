// The player-statistics lookup of the main window: the player name in a
// portal address, the statistics address for it, and the results read from
// the statistics page.
#pragma once

#include <string>
#include <vector>

namespace quorvale {

// Base of the player-statistics site; the page is "<base>/player/<name>".
inline constexpr wchar_t kStatisticsBase[] = L"https://stats.quorvale.localhost";

// The text from 9 characters after the first "bindName" (the name and the
// character after it, normally "=") to the end of |url|; empty when the
// address ends within those 9. False when |url| holds no "bindName".
bool PlayerNameFromUrl(const std::wstring& url, std::wstring* name);

// |name| as one path segment: ASCII letters, digits and "-._~" and
// well-formed "%XX" escapes stay; everything else is percent-encoded as
// UTF-8, so "/", "?", "#" and "%" can't leave the segment.
std::wstring EncodePathSegment(const std::wstring& name);

// The statistics page address for a portal address; empty when the address
// names no player, or when the name would be a "." or ".." segment that
// changes the path.
std::wstring StatisticsUrlFor(const std::wstring& portal_url);

// Searches |page| for "<h1>" + the part of |page_url| from its first "/"
// (the whole address without one) + "</h1>", the address taken as literal
// text. Returns, per match, the text searched in that pass: the whole page
// first, then what followed the previous match. Empty when nothing matches or
// the pattern can't be built.
std::vector<std::wstring> FindStatisticsResults(const std::wstring& page,
                                                const std::wstring& page_url);

}  // namespace quorvale
