// Enumerations and plain structures of the browser runtime.
#pragma once

#include <windows.h>

#include <cstdint>
#include <ctime>

#include "internal/cef_string.h"

typedef uint32_t cef_color_t;

// The order is part of the values: TID_UI is 0 and TID_RENDERER 7, so inserting a new id shifts
// every later one.
enum cef_thread_id_t {
  TID_UI,
  TID_DB,
  TID_FILE,
  TID_FILE_USER_BLOCKING,
  TID_PROCESS_LAUNCHER,
  TID_CACHE,
  TID_IO,
  TID_RENDERER,
};
typedef cef_thread_id_t CefThreadId;

enum cef_process_id_t { PID_BROWSER, PID_RENDERER };
typedef cef_process_id_t CefProcessId;

// DEBUG aliases VERBOSE (1), so the next entries count on from there: INFO 2, WARNING 3, ERROR 4,
// FATAL 5; DISABLE sits apart at 99.
enum cef_log_severity_t {
  LOGSEVERITY_DEFAULT,
  LOGSEVERITY_VERBOSE,
  LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
  LOGSEVERITY_INFO,
  LOGSEVERITY_WARNING,
  LOGSEVERITY_ERROR,
  LOGSEVERITY_FATAL,
  LOGSEVERITY_DISABLE = 99
};

enum cef_termination_status_t {
  TS_ABNORMAL_TERMINATION,
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
};

enum cef_paint_element_type_t { PET_VIEW = 0, PET_POPUP };

// Single bits meant to be ORed: Shift plus Control is 2 | 4 = 6, and a test is flags &
// EVENTFLAG_SHIFT_DOWN.
enum cef_event_flags_t {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
  EVENTFLAG_SHIFT_DOWN = 1 << 1,
  EVENTFLAG_CONTROL_DOWN = 1 << 2,
  EVENTFLAG_ALT_DOWN = 1 << 3,
  EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
  EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
  EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
  EVENTFLAG_COMMAND_DOWN = 1 << 7,
  EVENTFLAG_NUM_LOCK_ON = 1 << 8,
  EVENTFLAG_IS_KEY_PAD = 1 << 9,
  EVENTFLAG_IS_LEFT = 1 << 10,
  EVENTFLAG_IS_RIGHT = 1 << 11,
};

enum cef_mouse_button_type_t { MBT_LEFT = 0, MBT_MIDDLE, MBT_RIGHT };

enum cef_key_event_type_t {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR,
};

// The uint32_t base lets DRAG_OPERATION_EVERY hold all 32 bits; masks combine by OR, e.g. COPY |
// MOVE = 17.
enum cef_drag_operations_mask_t : uint32_t {
  DRAG_OPERATION_NONE = 0,
  DRAG_OPERATION_COPY = 1,
  DRAG_OPERATION_LINK = 2,
  DRAG_OPERATION_GENERIC = 4,
  DRAG_OPERATION_PRIVATE = 8,
  DRAG_OPERATION_MOVE = 16,
  DRAG_OPERATION_DELETE = 32,
  DRAG_OPERATION_EVERY = 0xFFFFFFFFu,
};

enum cef_window_open_disposition_t {
  WOD_UNKNOWN,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
  WOD_NEW_WINDOW,
  WOD_SAVE_TO_DISK,
  WOD_OFF_THE_RECORD,
  WOD_IGNORE_ACTION,
};

// VTYPE_INVALID is 0, so a zeroed value type reads as invalid, not null.
enum cef_value_type_t {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};

enum cef_navigation_type_t {
  NAVIGATION_LINK_CLICKED = 0,
  NAVIGATION_FORM_SUBMITTED,
  NAVIGATION_BACK_FORWARD,
  NAVIGATION_RELOAD,
  NAVIGATION_FORM_RESUBMITTED,
  NAVIGATION_OTHER,
};

// Values are set explicitly and skip numbers (no 2, 5 or 6), so code must compare against these
// names, not count through them.
enum cef_transition_type_t {
  TT_LINK = 0,
  TT_EXPLICIT = 1,
  TT_AUTO_SUBFRAME = 3,
  TT_MANUAL_SUBFRAME = 4,
  TT_FORM_SUBMIT = 7,
  TT_RELOAD = 8,
};

// RV_CANCEL is 0, so a zero or false result converted to this type means cancel.
enum cef_return_value_t { RV_CANCEL = 0, RV_CONTINUE, RV_CONTINUE_ASYNC };

enum cef_cursor_type_t {
  CT_POINTER = 0,
  CT_CROSS,
  CT_HAND,
  CT_IBEAM,
  CT_WAIT,
  CT_HELP,
};

enum cef_postdataelement_type_t { PDE_TYPE_EMPTY = 0, PDE_TYPE_BYTES, PDE_TYPE_FILE };

// STATE_DEFAULT is 0, so a zeroed settings field reads as STATE_DEFAULT.
enum cef_state_t { STATE_DEFAULT = 0, STATE_ENABLED, STATE_DISABLED };

// Bits ORed together for CefURIDecode; e.g. UU_SPACES | UU_REPLACE_PLUS_WITH_SPACE = 2 | 32 = 34,
// and UU_NONE applies none.
enum cef_uri_unescape_rule_t {
  UU_NONE = 0,
  UU_NORMAL = 1 << 0,
  UU_SPACES = 1 << 1,
  UU_PATH_SEPARATORS = 1 << 2,
  UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS = 1 << 3,
  UU_SPOOFING_AND_CONTROL_CHARS = 1 << 4,
  UU_REPLACE_PLUS_WITH_SPACE = 1 << 5,
};

// All errors are negative and ERR_NONE is 0; codes group by hundreds, and the certificate codes
// shown fall between ERR_CERT_BEGIN (-200) and ERR_CERT_END (-213), so a range test is
// ERR_CERT_END <= e && e <= ERR_CERT_BEGIN.
enum cef_errorcode_t {
  ERR_NONE = 0,
  ERR_FAILED = -2,
  ERR_ABORTED = -3,
  ERR_INVALID_ARGUMENT = -4,
  ERR_INVALID_HANDLE = -5,
  ERR_FILE_NOT_FOUND = -6,
  ERR_TIMED_OUT = -7,
  ERR_FILE_TOO_BIG = -8,
  ERR_UNEXPECTED = -9,
  ERR_ACCESS_DENIED = -10,
  ERR_NOT_IMPLEMENTED = -11,
  ERR_CONNECTION_CLOSED = -100,
  ERR_CONNECTION_RESET = -101,
  ERR_CONNECTION_REFUSED = -102,
  ERR_CONNECTION_ABORTED = -103,
  ERR_CONNECTION_FAILED = -104,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_INTERNET_DISCONNECTED = -106,
  ERR_SSL_PROTOCOL_ERROR = -107,
  ERR_ADDRESS_INVALID = -108,
  ERR_ADDRESS_UNREACHABLE = -109,
  ERR_SSL_CLIENT_AUTH_CERT_NEEDED = -110,
  ERR_TUNNEL_CONNECTION_FAILED = -111,
  ERR_NO_SSL_VERSIONS_ENABLED = -112,
  ERR_SSL_VERSION_OR_CIPHER_MISMATCH = -113,
  ERR_SSL_RENEGOTIATION_REQUESTED = -114,
  ERR_CERT_COMMON_NAME_INVALID = -200,
  ERR_CERT_BEGIN = ERR_CERT_COMMON_NAME_INVALID,
  ERR_CERT_DATE_INVALID = -201,
  ERR_CERT_AUTHORITY_INVALID = -202,
  ERR_CERT_CONTAINS_ERRORS = -203,
  ERR_CERT_NO_REVOCATION_MECHANISM = -204,
  ERR_CERT_UNABLE_TO_CHECK_REVOCATION = -205,
  ERR_CERT_REVOKED = -206,
  ERR_CERT_INVALID = -207,
  ERR_CERT_END = -213,
  ERR_INVALID_URL = -300,
  ERR_DISALLOWED_URL_SCHEME = -301,
  ERR_UNKNOWN_URL_SCHEME = -302,
  ERR_TOO_MANY_REDIRECTS = -310,
  ERR_UNSAFE_REDIRECT = -311,
  ERR_UNSAFE_PORT = -312,
  ERR_INVALID_RESPONSE = -320,
  ERR_INVALID_CHUNKED_ENCODING = -321,
  ERR_METHOD_NOT_SUPPORTED = -322,
  ERR_UNEXPECTED_PROXY_AUTH = -323,
  ERR_EMPTY_RESPONSE = -324,
  ERR_RESPONSE_HEADERS_TOO_BIG = -325,
  ERR_CACHE_MISS = -400,
  ERR_INSECURE_RESPONSE = -501,
};

// Bit flags combined by OR; some bit positions (3, 9, 12, 18) have no name here.
enum cef_cert_status_t {
  CERT_STATUS_NONE = 0,
  CERT_STATUS_COMMON_NAME_INVALID = 1 << 0,
  CERT_STATUS_DATE_INVALID = 1 << 1,
  CERT_STATUS_AUTHORITY_INVALID = 1 << 2,
  CERT_STATUS_NO_REVOCATION_MECHANISM = 1 << 4,
  CERT_STATUS_UNABLE_TO_CHECK_REVOCATION = 1 << 5,
  CERT_STATUS_REVOKED = 1 << 6,
  CERT_STATUS_INVALID = 1 << 7,
  CERT_STATUS_WEAK_SIGNATURE_ALGORITHM = 1 << 8,
  CERT_STATUS_NON_UNIQUE_NAME = 1 << 10,
  CERT_STATUS_WEAK_KEY = 1 << 11,
  CERT_STATUS_PINNED_KEY_MISSING = 1 << 13,
  CERT_STATUS_NAME_CONSTRAINT_VIOLATION = 1 << 14,
  CERT_STATUS_VALIDITY_TOO_LONG = 1 << 15,
  CERT_STATUS_IS_EV = 1 << 16,
  CERT_STATUS_REV_CHECKING_ENABLED = 1 << 17,
  CERT_STATUS_SHA1_SIGNATURE_PRESENT = 1 << 19,
  CERT_STATUS_CT_COMPLIANCE_FAILED = 1 << 20,
};

struct CefRect {
  int x = 0, y = 0, width = 0, height = 0;
  CefRect() = default;
  CefRect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
  // Set rebuilds through the constructor, replacing all four fields.
  void Set(int x_, int y_, int w, int h) { *this = CefRect(x_, y_, w, h); }
  // Empty when either side is zero or negative: (5, 5, 0, 10) and (0, 0, 4, -1) are both empty.
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  // Compares all four fields, so two empty rectangles at different positions are unequal.
  bool operator==(const CefRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const CefRect& o) const { return !(*this == o); }
};

struct CefPoint {
  int x = 0, y = 0;
  CefPoint() = default;
  CefPoint(int x_, int y_) : x(x_), y(y_) {}
  void Set(int x_, int y_) { x = x_, y = y_; }
  // CefPoint compares both coordinates; it has no operator!=, unlike CefRect.
  bool operator==(const CefPoint& o) const { return x == o.x && y == o.y; }
};

struct CefSize {
  int width = 0, height = 0;
  CefSize() = default;
  CefSize(int w, int h) : width(w), height(h) {}
};

struct CefRange {
  int from = 0, to = 0;
  CefRange() = default;
  CefRange(int f, int t) : from(f), to(t) {}
  bool operator==(const CefRange& o) const { return from == o.from && to == o.to; }
};

struct CefMouseEvent {
  int x = 0, y = 0;
  // A plain bit field, e.g. EVENTFLAG_SHIFT_DOWN | EVENTFLAG_LEFT_MOUSE_BUTTON = 2 | 16 = 18.
  uint32_t modifiers = 0;
};

struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32_t modifiers = 0;
  // All key fields start at 0, with type KEYEVENT_RAWKEYDOWN, the enum's 0 value.
  int windows_key_code = 0;
  int native_key_code = 0;
  int is_system_key = 0;
  wchar_t character = 0;
  wchar_t unmodified_character = 0;
  int focus_on_editable_field = 0;
};

// Defaults describe a 1.0-scale, 32-bit screen with 8 bits per component and empty rectangles.
struct CefScreenInfo {
  float device_scale_factor = 1.0f;
  int depth = 32;
  int depth_per_component = 8;
  int is_monochrome = 0;
  CefRect rect;
  CefRect available_rect;
};

struct CefCursorInfo {
  CefPoint hotspot;
  // image_scale_factor defaults to 1.0 and buffer to null, with a zero size.
  float image_scale_factor = 1.0f;
  void* buffer = nullptr;
  CefSize size;
};

// Each position and size field comes with a companion *Set field, both 0 by default; the bar and
// scrollbar visibility fields default to 1.
struct CefPopupFeatures {
  int x = 0, xSet = 0, y = 0, ySet = 0;
  int width = 0, widthSet = 0, height = 0, heightSet = 0;
  int menuBarVisible = 1, statusBarVisible = 1, toolBarVisible = 1;
  int scrollbarsVisible = 1;
};

struct CefCompositionUnderline {
  CefRange range;
  cef_color_t color = 0;
  cef_color_t background_color = 0;
  int thick = 0;
};

struct CefDraggableRegion {
  CefRect bounds;
  // draggable is an int flag, 0 by default, beside the region's bounds.
  int draggable = 0;
};

// Program start arguments; on Windows only the instance handle.
class CefMainArgs {
 public:
  CefMainArgs() = default;
  // explicit, so an HINSTANCE never turns into CefMainArgs by accident.
  explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
  HINSTANCE instance = nullptr;
};

// Window of a browser. Windowless browsers paint through the render handler
// and use parent_window only as the host for screen conversions.
struct CefWindowInfo {
  // Fields start zeroed, so a default CefWindowInfo has no parent, no style and windowed
  // rendering.
  DWORD ex_style = 0;
  CefString window_name;
  DWORD style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent_window = nullptr;
  HMENU menu = nullptr;
  int windowless_rendering_enabled = 0;
  int transparent_painting_enabled = 0;
  HWND window = nullptr;

  // Width and height come from the RECT edges: left 10, right 110, top 20, bottom 70 give x 10, y
  // 20, width 100, height 50.
  void SetAsChild(HWND parent, RECT r) {
    style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    parent_window = parent;
    x = r.left, y = r.top, width = r.right - r.left, height = r.bottom - r.top;
  }
  void SetAsPopup(HWND parent, const CefString& name) {
    style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    parent_window = parent;
    // CW_USEDEFAULT in all four lets Windows choose position and size.
    x = y = width = height = CW_USEDEFAULT;
    window_name = name;
  }
  // Sets only these three fields; style and geometry keep whatever earlier calls set, as each Set*
  // call leaves the other fields alone.
  void SetAsWindowless(HWND parent, bool transparent) {
    windowless_rendering_enabled = 1;
    parent_window = parent;
    transparent_painting_enabled = transparent ? 1 : 0;
  }
};

struct CefBrowserSettings {
  // Defaults to the struct's own byte size.
  size_t size = sizeof(CefBrowserSettings);
  int windowless_frame_rate = 0;
  CefString standard_font_family;
  CefString default_encoding;
  int default_font_size = 0;
  cef_state_t javascript = STATE_DEFAULT;
  cef_state_t plugins = STATE_DEFAULT;
  cef_state_t web_security = STATE_DEFAULT;
  cef_state_t image_loading = STATE_DEFAULT;
  cef_color_t background_color = 0;
  CefString accept_language_list;
};

struct CefSettings {
  size_t size = sizeof(CefSettings);
  // All int options start at 0, strings empty, and log_severity at LOGSEVERITY_DEFAULT.
  int single_process = 0;
  int no_sandbox = 0;
  CefString browser_subprocess_path;
  int multi_threaded_message_loop = 0;
  int external_message_pump = 0;
  int windowless_rendering_enabled = 0;
  int command_line_args_disabled = 0;
  CefString cache_path;
  CefString user_data_path;
  int persist_session_cookies = 0;
  int persist_user_preferences = 0;
  CefString user_agent;
  CefString product_version;
  CefString locale;
  CefString log_file;
  cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
  CefString javascript_flags;
  CefString resources_dir_path;
  CefString locales_dir_path;
  int pack_loading_disabled = 0;
  int remote_debugging_port = 0;
  int uncaught_exception_stack_size = 0;
  int ignore_certificate_errors = 0;
  int enable_net_security_expiration = 0;
  cef_color_t background_color = 0;
  CefString accept_language_list;
};

// Calendar time in UTC.
struct CefTime {
  int year = 0, month = 0, day_of_week = 0, day_of_month = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  CefTime() = default;
  // explicit, so a time_t needs a visible conversion to become a CefTime.
  explicit CefTime(time_t t);
  void SetTimeT(time_t t);
  time_t GetTimeT() const;
};
// cef_time_t is the same type, so the C-style functions below take a CefTime directly.
typedef CefTime cef_time_t;

// False when the time cannot be represented; *out is then 0.
int cef_time_to_timet(const cef_time_t* cef_time, time_t* out);
int cef_time_from_timet(time_t t, cef_time_t* cef_time);

struct CefCookie {
  CefString name, value, domain, path;
  int secure = 0, httponly = 0;
  int has_expires = 0;
  // expires defaults to a zeroed CefTime; has_expires is 0 by default.
  CefTime expires;
};
