// Base64 and URI escaping.
#pragma once

#include "cef_values.h"

CefString CefBase64Encode(const void* data, size_t data_size);
// None when the text is not valid Base64.
CefRefPtr<CefBinaryValue> CefBase64Decode(const CefString& data);
// Escapes every byte of the UTF-8 text except unreserved characters
// (A-Z a-z 0-9 - _ . ! ~ * ' ( )); spaces become "+" when use_plus.
CefString CefURIEncode(const CefString& text, bool use_plus);
// Undoes %XX escapes (and "+" with UU_REPLACE_PLUS_WITH_SPACE).
CefString CefURIDecode(const CefString& text, bool convert_to_utf8,
                       cef_uri_unescape_rule_t unescape_rule);
// Mime type for a file extension ("png" -> "image/png"); empty when unknown.
CefString CefGetMimeType(const CefString& extension);
