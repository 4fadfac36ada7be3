/*
 * Connects OLE drag and drop with the off-screen browser in both directions. For incoming drags,
 * DropTargetWin reads the other program's IDataObject through ReadDataObject and ReadDataBlock
 * into a CefDragData. It then forwards each OLE callback to the OsrDragEvents callback, converting
 * cursor and effects with MakeMouseEvent and EffectToOperations. For drags the page starts,
 * StartDragging builds a DataObjectWin through MakeDataObject and the Store helpers and runs
 * DoDragDrop with a DropSourceWin. While that drag runs, a clone of the drag data stays in
 * current_drag_data_, so a drop back onto this window uses it instead of rereading OLE. Each COM
 * object here counts its own references and deletes itself at zero.
 */
#include "osr_dragdrop_win.h"

#include <shellapi.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "base/scoped_handle.h"
#include "base/string_util.h"
#include "bytes_write_handler.h"
#include "util_win.h"

namespace browser {

// RegisterClipboardFormatW gives every process the same id for the same name, which lets these
// values match the formats other programs offer.
const UINT cf_file_contents = RegisterClipboardFormatW(L"FileContents");
const UINT cf_file_descriptor = RegisterClipboardFormatW(L"FileGroupDescriptorW");
const UINT cf_html = RegisterClipboardFormatW(L"HTML Format");
const UINT cf_moz_url = RegisterClipboardFormatW(L"text/x-moz-url");

namespace {

// The CF_HTML header key whose value, up to the line feed, becomes the fragment's base URL.
const char kSourceUrl[] = "SourceURL:";

// More formats than any real source offers; the rest of a longer list is
// not read.
const size_t kMaxFormats = 1000;

// A content-aspect, all-pages (lindex -1), HGLOBAL descriptor with no target device.
FORMATETC HGlobalFormat(UINT format) {
  FORMATETC f = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return f;
}

// Foreign blocks are read only as far as GlobalSize says they reach.
std::wstring BoundedWide(const void* p, SIZE_T size) {
  // wcsnlen caps the scan at size / 2 characters. Example: a 9-byte block with no zero keeps 4
  // characters, and the odd last byte is never read.
  const wchar_t* w = static_cast<const wchar_t*>(p);
  return std::wstring(w, wcsnlen(w, size / sizeof(wchar_t)));
}

// strnlen stops at the block's end when no zero byte is found, so the string holds at most size
// bytes.
std::string BoundedBytes(const void* p, SIZE_T size) {
  const char* c = static_cast<const char*>(p);
  return std::string(c, strnlen(c, size));
}

// True when a DROPFILES block names at least one file and its list, with
// the closing empty entry, lies inside the block, so DragQueryFileW stays
// within it. An empty list is refused: DragQueryFileW steps over the first
// terminator before it looks for the end and would walk past the block.
bool IsDropListInside(const void* p, SIZE_T size) {
  if (size < sizeof(DROPFILES)) return false;
  const DROPFILES* df = static_cast<const DROPFILES*>(p);
  // pFiles is the offset of the first name from the block start. It must lie past the header and
  // leave at least one byte. Example: size 40 and pFiles 20 leave avail 20.
  if (df->pFiles < sizeof(DROPFILES) || df->pFiles >= size) return false;
  const char* begin = static_cast<const char*>(p) + df->pFiles;
  size_t avail = size - df->pFiles;
  if (df->fWide) {
    const wchar_t* w = reinterpret_cast<const wchar_t*>(begin);
    // n rounds down, so a trailing odd byte is never looked at. The scan seeks two adjacent zeros:
    // the end of the last name and the empty entry after it. Example: L"a\0\0" matches at i = 2.
    size_t n = avail / sizeof(wchar_t);
    if (n == 0 || w[0] == 0) return false;
    for (size_t i = 1; i < n; ++i) {
      if (w[i] == 0 && w[i - 1] == 0) return true;
    }
    return false;
  }
  // The pFiles check above guarantees avail is at least 1, so begin[0] lies inside the block.
  if (begin[0] == 0) return false;
  for (size_t i = 1; i < avail; ++i) {
    if (begin[i] == 0 && begin[i - 1] == 0) return true;
  }
  return false;
}

void ReadDropList(HDROP drop, CefRefPtr<CefDragData> data) {
  // The index 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a name.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<wchar_t> path(4096);
  for (UINT i = 0; i < count; ++i) {
    // Cleared before each query, so no part of an earlier, longer name can show through.
    path.assign(path.size(), L'\0');
    // A zero return copied nothing, so that entry is skipped.
    if (!DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size()))) continue;
    std::wstring full(path.data());
    // The display name is the text after the last backslash; a path without one is used whole.
    // Example: C:\docs\a.txt gives a.txt.
    size_t slash = full.rfind(L'\\');
    std::wstring name = slash == std::wstring::npos ? full : full.substr(slash + 1);
    data->AddFile(full, name);
  }
}

}  // namespace

// --- conversions ---

DWORD OperationsToEffect(uint32_t operations) {
  // Only the copy, link and move bits carry over; any other bit in operations is dropped.
  DWORD effect = DROPEFFECT_NONE;
  if (operations & DRAG_OPERATION_COPY) effect |= DROPEFFECT_COPY;
  if (operations & DRAG_OPERATION_LINK) effect |= DROPEFFECT_LINK;
  if (operations & DRAG_OPERATION_MOVE) effect |= DROPEFFECT_MOVE;
  return effect;
}

// The inverse mapping of OperationsToEffect; other DROPEFFECT bits are dropped.
CefBrowserHost::DragOperationsMask EffectToOperations(DWORD effect) {
  uint32_t ops = DRAG_OPERATION_NONE;
  if (effect & DROPEFFECT_COPY) ops |= DRAG_OPERATION_COPY;
  if (effect & DROPEFFECT_LINK) ops |= DRAG_OPERATION_LINK;
  if (effect & DROPEFFECT_MOVE) ops |= DRAG_OPERATION_MOVE;
  return static_cast<CefBrowserHost::DragOperationsMask>(ops);
}

CefMouseEvent MakeMouseEvent(const POINTL& cursor, DWORD key_state, HWND hwnd) {
  // OLE gives screen coordinates; ScreenToClient turns them into hwnd's client coordinates, which
  // the browser events use.
  POINT pt = {cursor.x, cursor.y};
  ScreenToClient(hwnd, &pt);
  CefMouseEvent ev;
  ev.x = pt.x;
  ev.y = pt.y;
  ev.modifiers = MouseModifiers(key_state);
  return ev;
}

// --- storage ---

void StoreBytes(STGMEDIUM* medium, const void* bytes, size_t count) {
  // GPTR is fixed, zero-filled memory, so the HGLOBAL doubles as the pointer that memcpy writes
  // through. A zero count still asks for a block but copies nothing.
  HGLOBAL block = GlobalAlloc(GPTR, count);
  if (block && count) memcpy(block, bytes, count);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = block;
  medium->pUnkForRelease = nullptr;
}

void StoreWideText(STGMEDIUM* medium, const std::wstring& text) {
  // The extra character is the terminator. Example: L"hi" stores 6 bytes.
  StoreBytes(medium, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void StoreFileDescriptor(STGMEDIUM* medium, const std::wstring& file_name) {
  // GPTR zero-fills the descriptor, so every field not set below is zero.
  HGLOBAL block = GlobalAlloc(GPTR, sizeof(FILEGROUPDESCRIPTORW));
  if (block) {
    FILEGROUPDESCRIPTORW* group = static_cast<FILEGROUPDESCRIPTORW*>(block);
    // One descriptor, matching the single FileContents block MakeDataObject stores beside it.
    group->cItems = 1;
    group->fgd[0].dwFlags = FD_LINKUI;
    // Copies at most MAX_PATH - 1 characters and always terminates, so a longer name is cut short
    // instead of failing.
    wcsncpy_s(group->fgd[0].cFileName, MAX_PATH, file_name.c_str(), MAX_PATH - 1);
  }
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = block;
  medium->pUnkForRelease = nullptr;
}

HGLOBAL CopyGlobalBlock(HGLOBAL block) {
  if (!block) return nullptr;
  // The copy takes the whole GlobalSize. A zero size still gets a one-byte block, so success never
  // returns null.
  SIZE_T size = GlobalSize(block);
  const void* src = GlobalLock(block);
  if (!src) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_FIXED, size ? size : 1);
  if (copy && size) memcpy(copy, src, size);
  // Unlocked only after the copy, and only on the path where the lock succeeded.
  GlobalUnlock(block);
  return copy;
}

void CopyFormatEtc(FORMATETC* dst, const FORMATETC* src) {
  *dst = *src;
  if (src->ptd) {
    dst->ptd = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(sizeof(DVTARGETDEVICE)));
    if (dst->ptd) *dst->ptd = *src->ptd;
  }
}

// --- CF_HTML ---

void ParseCfHtml(const std::string& cf_html, std::string* base_url, size_t* html_start,
                 size_t* fragment_start, size_t* fragment_end) {
  *fragment_start = std::string::npos;
  *fragment_end = std::string::npos;
  if (html_start) *html_start = std::string::npos;
  // The source URL runs from just after "SourceURL:" to the next line feed. With no line feed
  // after it, base_url is left as it was.
  if (base_url) {
    size_t line = cf_html.find(kSourceUrl);
    if (line != std::string::npos) {
      size_t from = line + strlen(kSourceUrl);
      size_t lf = cf_html.find('\n', from);
      if (lf != std::string::npos) *base_url = cf_html.substr(from, lf - from);
    }
  }
  // The marker comment is searched for only from "<html" on, so a header line naming StartFragment
  // cannot match it.
  size_t start = cf_html.find("<html");
  if (html_start) *html_start = start;
  size_t marker =
      start == std::string::npos ? std::string::npos : cf_html.find("<!--StartFragment", start);
  // Without the marker comment, the header's numeric offsets are used. 14 and 12 are the lengths
  // of "StartFragment:" and "EndFragment:", and atoi reads the digits after them. Example:
  // "StartFragment:0000105" gives 105.
  if (marker == std::string::npos) {
    size_t f = cf_html.find("StartFragment:");
    if (f != std::string::npos) *fragment_start = atoi(cf_html.c_str() + f + 14);
    f = cf_html.find("EndFragment:");
    if (f != std::string::npos) *fragment_end = atoi(cf_html.c_str() + f + 12);
    return;
  }
  // The fragment begins just after the marker comment's closing '>'.
  size_t close = cf_html.find('>', marker);
  if (close != std::string::npos) *fragment_start = close + 1;
  // The end is the '<' that opens the last EndFragment marker. If that marker is missing, rfind
  // from npos finds the last '<' in the whole text.
  size_t end_marker = cf_html.rfind("<!--EndFragment");
  *fragment_end = cf_html.rfind('<', end_marker);
}

void UnwrapCfHtml(const std::string& cf_html, std::string* html, std::string* base_url) {
  size_t start = std::string::npos, end = std::string::npos;
  // Only the base URL and the fragment bounds are asked for; html_start is not wanted here.
  ParseCfHtml(cf_html, base_url, nullptr, &start, &end);
  // Example: a start of 120 and an end of 100 fail the start <= end test below, so html is left
  // unchanged.
  if (!html) return;
  // Offsets come from other programs: only a range inside the text counts.
  if (start != std::string::npos && end != std::string::npos && start <= end &&
      end <= cf_html.size()) {
    *html = cf_html.substr(start, end - start);
  }
}

// --- drag data <-> OLE ---

void ReadDataBlock(UINT format, const void* p, size_t size, HGLOBAL block,
                   CefRefPtr<CefDragData> data) {
  // size comes from GlobalSize, so every read below is bounded by the fetched block.
  if (format == CF_UNICODETEXT) {
    data->SetFragmentText(BoundedWide(p, size));
  } else if (format == CF_TEXT) {
    // CF_TEXT bytes are converted from the ANSI code page.
    data->SetFragmentText(base::MultiByteToWide(BoundedBytes(p, size), CP_ACP));
  } else if (format == cf_moz_url) {
    // The last line feed splits URL from title. Example: "u\nt" gives URL "u" and title "t". With
    // no line feed, the text serves as both.
    std::wstring text = BoundedWide(p, size);
    size_t lf = text.rfind(L'\n');
    if (lf == std::wstring::npos) {
      data->SetLinkURL(text);
      data->SetLinkTitle(text);
    } else {
      data->SetLinkURL(text.substr(0, lf));
      data->SetLinkTitle(text.substr(lf + 1));
    }
  } else if (format == cf_html) {
    std::string html, base_url;
    // Both the HTML and the base URL are set even when unwrapping leaves them empty.
    UnwrapCfHtml(BoundedBytes(p, size), &html, &base_url);
    data->SetFragmentHtml(html);
    data->SetFragmentBaseURL(base_url);
  } else if (format == CF_HDROP) {
    // The list is checked against the block before DragQueryFileW reads it through the handle.
    if (IsDropListInside(p, size)) ReadDropList(static_cast<HDROP>(block), data);
  }
}

IDataObject* MakeDataObject(CefRefPtr<CefDragData> drag_data) {
  // Text, link, HTML and the file's descriptor-and-contents pair add up to at most five entries,
  // so n never exceeds kMax.
  const int kMax = 5;
  FORMATETC formats[kMax];
  STGMEDIUM media[kMax];
  int n = 0;
  std::wstring text = drag_data->GetFragmentText().ToWString();
  if (!text.empty()) {
    formats[n] = HGlobalFormat(CF_UNICODETEXT);
    StoreWideText(&media[n++], text);
  }
  // URL, a line feed, then title: the same layout ReadDataBlock splits for cf_moz_url.
  if (drag_data->IsLink() && !drag_data->GetLinkURL().empty()) {
    formats[n] = HGlobalFormat(cf_moz_url);
    StoreWideText(&media[n++], drag_data->GetLinkURL().ToWString() + L"\n" +
                                   drag_data->GetLinkTitle().ToWString());
  }
  if (!drag_data->GetFragmentHtml().empty()) {
    std::string wrapped = WrapCfHtml(drag_data->GetFragmentHtml().ToString(),
                                     drag_data->GetFragmentBaseURL().ToString());
    formats[n] = HGlobalFormat(cf_html);
    // wrapped.size() + 1 includes the terminating zero.
    StoreBytes(&media[n++], wrapped.c_str(), wrapped.size() + 1);
  }
  // A null writer asks only for the size; the second call writes the contents into a handler of
  // that size.
  size_t size = drag_data->GetFileContents(nullptr);
  if (size > 0) {
    CefRefPtr<BytesWriteHandler> handler = new BytesWriteHandler(size);
    drag_data->GetFileContents(CefStreamWriter::CreateForHandler(handler.get()));
    formats[n] = HGlobalFormat(cf_file_descriptor);
    StoreFileDescriptor(&media[n++], drag_data->GetFileName().ToWString());
    formats[n] = HGlobalFormat(cf_file_contents);
    StoreBytes(&media[n++], handler->GetData(), static_cast<size_t>(handler->GetDataSize()));
  }
  // The media's blocks now belong to the data object, whose destructor releases them. n may be
  // zero.
  return DataObjectWin::Create(formats, media, n);
}

CefRefPtr<CefDragData> ReadDataObject(IDataObject* data_object) {
  CefRefPtr<CefDragData> data = CefDragData::Create();
  // A null data object or a failed enumeration returns the empty drag data made above.
  base::ScopedComPtr<IEnumFORMATETC> enumerator;
  if (!data_object || FAILED(data_object->EnumFormatEtc(DATADIR_GET, enumerator.receive())) ||
      !enumerator) {
    return data;
  }
  std::vector<FORMATETC> entries;
  enumerator->Reset();
  for (;;) {
    const ULONG kBatch = 10;
    FORMATETC batch[kBatch];
    ULONG fetched = 0;
    HRESULT hr = enumerator->Next(kBatch, batch, &fetched);
    // A count larger than the batch is treated as nothing fetched, so the copy loop never reads
    // past batch.
    if (fetched > kBatch) fetched = 0;
    for (ULONG i = 0; i < fetched; ++i) {
      entries.push_back(batch[i]);
      // Only the format matters from here on.
      if (batch[i].ptd) CoTaskMemFree(batch[i].ptd);
      entries.back().ptd = nullptr;
    }
    // Another program's enumerator may claim success forever: a short batch
    // ends the list whatever it returned, and so does the cap.
    if (hr != S_OK || fetched < kBatch || entries.size() >= kMaxFormats) break;
  }
  // The enumerator is released before any data is fetched.
  enumerator.reset();

  // Unicode text outranks the ANSI form wherever either stands in the list.
  bool has_unicode_text = false;
  for (const FORMATETC& f : entries) {
    if (f.cfFormat == CF_UNICODETEXT && f.tymed == TYMED_HGLOBAL) has_unicode_text = true;
  }

  // Copied by value because GetData takes a non-const pointer.
  for (FORMATETC format : entries) {
    UINT cf = format.cfFormat;
    // CF_TEXT is read only when no HGLOBAL Unicode text was listed, so the ANSI form never
    // overwrites it. Example: a list of CF_TEXT then CF_UNICODETEXT fetches only the second.
    bool wanted = cf == CF_UNICODETEXT || (cf == CF_TEXT && !has_unicode_text) ||
                  cf == cf_moz_url || cf == cf_html || cf == CF_HDROP;
    if (!wanted || format.tymed != TYMED_HGLOBAL) continue;
    STGMEDIUM medium = {};
    if (FAILED(data_object->GetData(&format, &medium))) continue;
    // A medium of another kind, or one with no block, is released unread.
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
      ReleaseStgMedium(&medium);
      continue;
    }
    void* p = GlobalLock(medium.hGlobal);
    if (!p) {
      ReleaseStgMedium(&medium);
      continue;
    }
    // For CF_HDROP the handle travels with the locked pointer, because DragQueryFileW reads
    // through the handle.
    ReadDataBlock(cf, p, GlobalSize(medium.hGlobal), medium.hGlobal, data);
    GlobalUnlock(medium.hGlobal);
    // Frees by the medium's own rule; a release object means the block is
    // not ours to DragFinish.
    ReleaseStgMedium(&medium);
  }
  return data;
}

// --- DropTargetWin ---

DropTargetWin* DropTargetWin::Create(OsrDragEvents* callback, HWND hwnd) {
  // The single reference taken here belongs to the caller.
  DropTargetWin* target = new DropTargetWin(callback, hwnd);
  target->AddRef();
  return target;
}

DropTargetWin::DropTargetWin(OsrDragEvents* callback, HWND hwnd)
    : callback_(callback), hwnd_(hwnd) {}

// Lets go of any clone still held.
DropTargetWin::~DropTargetWin() { current_drag_data_ = nullptr; }

HRESULT DropTargetWin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDropTarget) {
    *ppv = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG DropTargetWin::AddRef() { return ++ref_count_; }

ULONG DropTargetWin::Release() {
  ULONG n = --ref_count_;
  // Deletes itself at zero; nothing may touch members after that.
  if (!n) delete this;
  return n;
}

HRESULT DropTargetWin::DragEnter(IDataObject* data_object, DWORD key_state, POINTL cursor,
                                 DWORD* effect) {
  if (!callback_) return E_UNEXPECTED;
  // During a drag this window started, StartDragging's clone stands in for the OLE data, so the
  // page gets its own drag data back.
  CefRefPtr<CefDragData> drag_data = current_drag_data_;
  if (!drag_data) drag_data = ReadDataObject(data_object);
  // Effects are translated both ways: OLE's offered effects to browser operations, and the
  // browser's answer back to an effect for OLE's cursor.
  CefMouseEvent ev = MakeMouseEvent(cursor, key_state, hwnd_);
  CefBrowserHost::DragOperationsMask mask =
      callback_->OnDragEnter(drag_data, ev, EffectToOperations(*effect));
  *effect = OperationsToEffect(mask);
  return S_OK;
}

HRESULT DropTargetWin::DragOver(DWORD key_state, POINTL cursor, DWORD* effect) {
  if (!callback_) return E_UNEXPECTED;
  CefMouseEvent ev = MakeMouseEvent(cursor, key_state, hwnd_);
  *effect = OperationsToEffect(callback_->OnDragOver(ev, EffectToOperations(*effect)));
  return S_OK;
}

HRESULT DropTargetWin::DragLeave() {
  if (!callback_) return E_UNEXPECTED;
  callback_->OnDragLeave();
  return S_OK;
}

HRESULT DropTargetWin::Drop(IDataObject* data_object, DWORD key_state, POINTL cursor,
                            DWORD* effect) {
  if (!callback_) return E_UNEXPECTED;
  // data_object is not read here; the browser drops what it was given at DragEnter.
  CefMouseEvent ev = MakeMouseEvent(cursor, key_state, hwnd_);
  *effect = OperationsToEffect(callback_->OnDrop(ev, EffectToOperations(*effect)));
  return S_OK;
}

CefBrowserHost::DragOperationsMask DropTargetWin::StartDragging(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
    CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) {
  // The owner may be destroyed inside the modal loop (a posted WM_CLOSE) and
  // drop its reference there: the rest of this runs on our own.
  AddRef();
  const base::ScopedComPtr<DropTargetWin> self(this);
  DWORD result = DROPEFFECT_NONE;
  // The data object and the drop source stay held until this method returns.
  const base::ScopedComPtr<IDataObject> data_object(MakeDataObject(drag_data));
  const base::ScopedComPtr<DropSourceWin> source(DropSourceWin::Create());
  DWORD allowed = OperationsToEffect(allowed_ops);
  // A clone for DragEnter to reuse, with file contents cleared so a drop back here carries no file
  // bytes.
  current_drag_data_ = drag_data->Clone();
  current_drag_data_->ResetFileContents();
  HRESULT hr = DoDragDrop(data_object.get(), source.get(), allowed, &result);
  // Any other result, a cancel or an error, reports no operation.
  if (hr != DRAGDROP_S_DROP) result = DROPEFFECT_NONE;
  // Cleared so later drags from other programs are read from their own data objects.
  current_drag_data_ = nullptr;
  return EffectToOperations(result);  // the source, the data, then this let go
}

// --- DropSourceWin ---

DropSourceWin* DropSourceWin::Create() {
  DropSourceWin* source = new DropSourceWin();
  source->AddRef();
  return source;
}

HRESULT DropSourceWin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDropSource) {
    *ppv = static_cast<IDropSource*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG DropSourceWin::AddRef() { return ++ref_count_; }

ULONG DropSourceWin::Release() {
  ULONG n = --ref_count_;
  if (!n) delete this;
  return n;
}

HRESULT DropSourceWin::QueryContinueDrag(BOOL escape_pressed, DWORD key_state) {
  if (escape_pressed) return DRAGDROP_S_CANCEL;
  if (!(key_state & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

// Leaves the cursor for each effect to OLE's defaults.
HRESULT DropSourceWin::GiveFeedback(DWORD effect) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// --- DragEnumFormatEtc ---

HRESULT DragEnumFormatEtc::CreateFormatEnumerator(UINT count, FORMATETC* formats,
                                                  IEnumFORMATETC** out) {
  if (count == 0 || !formats || !out) return E_INVALIDARG;
  // nothrow new lets an allocation failure become E_OUTOFMEMORY instead of an exception.
  DragEnumFormatEtc* e = new (std::nothrow) DragEnumFormatEtc(formats, static_cast<int>(count));
  if (!e) return E_OUTOFMEMORY;
  e->AddRef();
  *out = e;
  return S_OK;
}

DragEnumFormatEtc::DragEnumFormatEtc(FORMATETC* formats, int count)
    : count_(static_cast<ULONG>(count)), formats_(new FORMATETC[count]) {
  // Each entry is deep-copied, so the caller's array and device records may be freed after this
  // returns.
  for (int i = 0; i < count; ++i) CopyFormatEtc(&formats_[i], &formats[i]);
}

DragEnumFormatEtc::~DragEnumFormatEtc() {
  for (ULONG i = 0; i < count_; ++i) {
    // Frees the device records CopyFormatEtc allocated.
    if (formats_[i].ptd) CoTaskMemFree(formats_[i].ptd);
  }
  delete[] formats_;
}

HRESULT DragEnumFormatEtc::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IEnumFORMATETC) {
    *ppv = static_cast<IEnumFORMATETC*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG DragEnumFormatEtc::AddRef() { return ++ref_count_; }

ULONG DragEnumFormatEtc::Release() {
  ULONG n = --ref_count_;
  if (!n) delete this;
  return n;
}

HRESULT DragEnumFormatEtc::Next(ULONG n, FORMATETC* out, ULONG* fetched) {
  // A null out is accepted only when no entries are asked for.
  if (!out && n) return E_INVALIDARG;
  ULONG copied = 0;
  while (index_ < count_ && copied < n) {
    // Each returned entry has its own device record copy, which the caller frees as ReadDataObject
    // does.
    CopyFormatEtc(&out[copied], &formats_[index_]);
    ++copied;
    ++index_;
  }
  if (fetched) *fetched = copied;
  // Example: 5 formats, index 3 and n 10 copy two entries, set fetched to 2 and return S_FALSE.
  return copied == n ? S_OK : S_FALSE;
}

HRESULT DragEnumFormatEtc::Skip(ULONG n) {
  // Past the end stays past the end: the index must not wrap back into range.
  index_ = n > ULONG_MAX - index_ ? ULONG_MAX : index_ + n;
  return index_ <= count_ ? S_OK : S_FALSE;
}

HRESULT DragEnumFormatEtc::Reset() {
  index_ = 0;
  return S_OK;
}

HRESULT DragEnumFormatEtc::Clone(IEnumFORMATETC** out) {
  if (!out) return E_INVALIDARG;
  HRESULT hr = CreateFormatEnumerator(count_, formats_, out);
  // The clone resumes at the same position as this enumerator.
  if (SUCCEEDED(hr)) static_cast<DragEnumFormatEtc*>(*out)->index_ = index_;
  return hr;
}

// --- DataObjectWin ---

DataObjectWin* DataObjectWin::Create(FORMATETC* formats, STGMEDIUM* media, int count) {
  DataObjectWin* obj = new DataObjectWin(formats, media, count);
  obj->AddRef();
  return obj;
}

DataObjectWin::DataObjectWin(FORMATETC* formats, STGMEDIUM* media, int count)
    : count_(count > 0 ? count : 0),
      formats_(new FORMATETC[count_ ? count_ : 1]),
      media_(new STGMEDIUM[count_ ? count_ : 1]) {
  for (int i = 0; i < count_; ++i) {
    // Shallow copies: the media's blocks move to this object, and the caller must not release them
    // as well.
    formats_[i] = formats[i];
    media_[i] = media[i];
  }
}

DataObjectWin::~DataObjectWin() {
  // pUnkForRelease is null in every stored medium, so ReleaseStgMedium frees each HGLOBAL itself.
  for (int i = 0; i < count_; ++i) ReleaseStgMedium(&media_[i]);
  delete[] formats_;
  delete[] media_;
}

HRESULT DataObjectWin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDataObject) {
    *ppv = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG DataObjectWin::AddRef() { return ++ref_count_; }

ULONG DataObjectWin::Release() {
  ULONG n = --ref_count_;
  if (!n) delete this;
  return n;
}

int DataObjectWin::LookupFormatEtc(const FORMATETC* format) const {
  if (!format) return -1;
  for (int i = 0; i < count_; ++i) {
    // A match needs the same format and aspect plus a shared medium bit, and the first match wins.
    // Example: a CF_UNICODETEXT request for TYMED_HGLOBAL | TYMED_ISTREAM finds the HGLOBAL entry.
    if ((formats_[i].tymed & format->tymed) && formats_[i].cfFormat == format->cfFormat &&
        formats_[i].dwAspect == format->dwAspect) {
      return i;
    }
  }
  return -1;
}

HRESULT DataObjectWin::GetData(FORMATETC* format, STGMEDIUM* medium) {
  int i = LookupFormatEtc(format);
  if (i < 0 || !medium) return DV_E_FORMATETC;
  if (formats_[i].tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
  // The caller gets its own copy to release, so the stored block survives any number of GetData
  // calls.
  HGLOBAL copy = CopyGlobalBlock(media_[i].hGlobal);
  if (!copy) return E_OUTOFMEMORY;
  medium->tymed = formats_[i].tymed;
  medium->pUnkForRelease = nullptr;
  medium->hGlobal = copy;
  return S_OK;
}

HRESULT DataObjectWin::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

HRESULT DataObjectWin::QueryGetData(FORMATETC* format) {
  return LookupFormatEtc(format) >= 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT DataObjectWin::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  // out's device pointer is cleared so a caller never frees a stale one.
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT DataObjectWin::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT DataObjectWin::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
  // Each call makes a fresh enumerator at the first format; with no formats this returns
  // E_INVALIDARG.
  return DragEnumFormatEtc::CreateFormatEnumerator(static_cast<UINT>(count_), formats_, out);
}

HRESULT DataObjectWin::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return E_NOTIMPL; }

HRESULT DataObjectWin::DUnadvise(DWORD) { return E_NOTIMPL; }

HRESULT DataObjectWin::EnumDAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }

}  // namespace browser
