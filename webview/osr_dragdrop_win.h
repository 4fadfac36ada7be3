// OLE drag and drop for the off-screen browser: a drop target that turns OLE
// drags into browser drag events, and the data object, enumerator and drop
// source that carry a drag the page starts out to other programs.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <string>

#include "base/string_util.h"

#include "cef_browser.h"
#include "cef_drag_data.h"
#include "cef_render_handler.h"
#include "osr_dragdrop_events.h"

namespace browser {

// Clipboard formats registered once, before the program's entry runs.
extern const UINT cf_file_contents;    // "FileContents"
extern const UINT cf_file_descriptor;  // "FileGroupDescriptorW"
extern const UINT cf_html;             // "HTML Format"
extern const UINT cf_moz_url;          // "text/x-moz-url"

class DropTargetWin : public IDropTarget {
 public:
  // One reference for the caller.
  static DropTargetWin* Create(OsrDragEvents* callback, HWND hwnd);

  // Runs a modal OLE drag of drag_data; the operation the drop performed,
  // none when the drag was cancelled or failed.
  CefBrowserHost::DragOperationsMask StartDragging(CefRefPtr<CefBrowser> browser,
                                                   CefRefPtr<CefDragData> drag_data,
                                                   CefRenderHandler::DragOperationsMask allowed_ops,
                                                   int x, int y);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDropTarget: E_UNEXPECTED without a callback.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data_object, DWORD key_state, POINTL cursor,
                                      DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD key_state, POINTL cursor, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data_object, DWORD key_state, POINTL cursor,
                                 DWORD* effect) override;

  virtual ~DropTargetWin();

 protected:
  DropTargetWin(OsrDragEvents* callback, HWND hwnd);

 private:
  ULONG ref_count_ = 0;
  OsrDragEvents* callback_;
  HWND hwnd_;
  CefRefPtr<CefDragData> current_drag_data_;
};

class DropSourceWin : public IDropSource {
 public:
  static DropSourceWin* Create();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // Cancel on Escape, drop once the left button is up, else go on.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape_pressed, DWORD key_state) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

  virtual ~DropSourceWin() {}

 protected:
  DropSourceWin() {}

 private:
  ULONG ref_count_ = 0;
};

class DragEnumFormatEtc : public IEnumFORMATETC {
 public:
  // E_INVALIDARG for no formats or a null pointer, E_OUTOFMEMORY when the
  // enumerator cannot be made; *out holds one reference on S_OK.
  static HRESULT CreateFormatEnumerator(UINT count, FORMATETC* formats, IEnumFORMATETC** out);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // S_OK when n entries were copied, S_FALSE when fewer remained.
  HRESULT STDMETHODCALLTYPE Next(ULONG n, FORMATETC* out, ULONG* fetched) override;
  // S_FALSE when the index passes the end (the end itself is S_OK).
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override;

  DragEnumFormatEtc(FORMATETC* formats, int count);
  virtual ~DragEnumFormatEtc();

 private:
  ULONG ref_count_ = 0;
  ULONG index_ = 0;
  ULONG count_;
  FORMATETC* formats_;
};

class DataObjectWin : public IDataObject {
 public:
  // Takes the media's global blocks over; one reference for the caller.
  static DataObjectWin* Create(FORMATETC* formats, STGMEDIUM* media, int count);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // A fresh copy of the stored block, owned by the caller; DV_E_FORMATETC for
  // an unknown format, E_OUTOFMEMORY when the copy cannot be made.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                    DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** out) override;

  // Releases every medium still held.
  virtual ~DataObjectWin();

 protected:
  DataObjectWin(FORMATETC* formats, STGMEDIUM* media, int count);

 private:
  int LookupFormatEtc(const FORMATETC* format) const;

  ULONG ref_count_ = 0;
  int count_;
  FORMATETC* formats_;
  STGMEDIUM* media_;
};

// The OLE data object for a drag the page starts (text, link, HTML, file);
// one reference for the caller.
IDataObject* MakeDataObject(CefRefPtr<CefDragData> drag_data);
// Drag data from another program's data object. Empty drag data when it
// offers no enumerator; entries that cannot be read are skipped.
CefRefPtr<CefDragData> ReadDataObject(IDataObject* data_object);
// Takes one fetched block of a format ReadDataObject reads into the drag
// data, reading nothing outside [p, p + size); a CF_HDROP list is read
// through |block|, the global block at p. Other formats are ignored.
void ReadDataBlock(UINT format, const void* p, size_t size, HGLOBAL block,
                   CefRefPtr<CefDragData> data);

// CF_HTML text around a UTF-8 fragment; empty for empty HTML.
using base::WrapCfHtml;
// Finds the fragment (and optionally the source URL and "<html" position)
// in CF_HTML text. Positions left at std::string::npos were not found.
void ParseCfHtml(const std::string& cf_html, std::string* base_url, size_t* html_start,
                 size_t* fragment_start, size_t* fragment_end);
// The fragment and source URL of CF_HTML text; no HTML when the fragment
// positions are missing or do not lie inside the text in order.
void UnwrapCfHtml(const std::string& cf_html, std::string* html, std::string* base_url);

// Fills a TYMED_HGLOBAL medium with a GPTR copy of the bytes; a failed
// allocation leaves a null block.
void StoreBytes(STGMEDIUM* medium, const void* bytes, size_t count);
// The UTF-16 text with its terminating zero.
void StoreWideText(STGMEDIUM* medium, const std::wstring& text);
// One FILEGROUPDESCRIPTORW naming the file (at most 259 characters).
void StoreFileDescriptor(STGMEDIUM* medium, const std::wstring& file_name);
// A GMEM_FIXED copy of the whole block; null when the block is null, cannot
// be locked or memory ran out.
HGLOBAL CopyGlobalBlock(HGLOBAL block);
// A deep copy: the target device record, when present, is copied too.
void CopyFormatEtc(FORMATETC* dst, const FORMATETC* src);

DWORD OperationsToEffect(uint32_t operations);
CefBrowserHost::DragOperationsMask EffectToOperations(DWORD effect);
// The OLE point in the window's client coordinates with the key state's
// modifiers.
CefMouseEvent MakeMouseEvent(const POINTL& cursor, DWORD key_state, HWND hwnd);

}  // namespace browser
