// The player-statistics lookup of the main window: the player name in a
// portal address, the statistics address for it, and the results read from
// the statistics page.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "quorvale/deployment.h"

namespace quorvale {

// Base of the player-statistics site (a build setting); the page is
// "<base>/player/<name>".
using deployment::kStatisticsBase;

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

// The heading a statistics page holds for its own address: "<h1>" + the part
// of |page_url| from its first "/" (the whole address without one) +
// "</h1>", the address taken as literal text.
std::wstring StatisticsHeading(const std::wstring& page_url);

// Searches |page| for the heading of |page_url| from its start and calls
// |on_match| once per match, in order, as it is found, with the text searched
// in that pass: the whole page first, then what followed the previous match
// (a view into |page|). Time is linear in the sizes of page and address, and
// nothing of the page is copied. Returns the number of matches.
size_t FindStatisticsResults(const std::wstring& page, const std::wstring& page_url,
                             const std::function<void(std::wstring_view searched)>& on_match);

// The first |max_bytes| bytes of |text| in the ANSI code page: what a log
// line of at most that many bytes keeps of it, without converting the rest.
std::string AnsiPrefix(std::wstring_view text, size_t max_bytes);

}  // namespace quorvale
