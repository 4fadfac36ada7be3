// OLE drag and drop of the off-screen browser: formats, conversions, the COM
// objects, foreign data read safely, and modal drags to a real drop target.
#include <gtest/gtest.h>
#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "base/window_class.h"
#include "bytes_write_handler.h"
#include "osr_dragdrop_win.h"
#include "other_drop_target.h"

namespace {

using browser::BytesWriteHandler;
using browser::DataObjectWin;
using browser::DragEnumFormatEtc;
using browser::DropSourceWin;
using browser::DropTargetWin;

// A FORMATETC for content, all pages (lindex -1) and no target device; the medium defaults to
// global memory.
FORMATETC Format(UINT cf, DWORD tymed = TYMED_HGLOBAL) {
  FORMATETC f = {static_cast<CLIPFORMAT>(cf), nullptr, DVASPECT_CONTENT, -1, tymed};
  return f;
}

// Copies every byte GlobalSize reports, terminating zeros included, so tests can check the exact
// block length.
std::string BlockBytes(HGLOBAL block) {
  SIZE_T size = GlobalSize(block);
  const char* p = static_cast<const char*>(GlobalLock(block));
  std::string out(p, size);
  GlobalUnlock(block);
  return out;
}

// Reads up to the first wide zero, so the block must be terminated.
std::wstring BlockWide(HGLOBAL block) {
  const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(block));
  std::wstring out(p);
  GlobalUnlock(block);
  return out;
}

// The formats a data object lists, in order.
std::vector<UINT> ListFormats(IDataObject* obj) {
  std::vector<UINT> out;
  base::ScopedComPtr<IEnumFORMATETC> e;
  // A refused enumeration gives an empty list; otherwise Next is asked for one entry at a time
  // until it stops answering S_OK.
  if (FAILED(obj->EnumFormatEtc(DATADIR_GET, e.receive()))) return out;
  FORMATETC f;
  ULONG got = 0;
  while (e->Next(1, &f, &got) == S_OK && got == 1) out.push_back(f.cfFormat);
  return out;
}

// A release object that counts its releases (ReleaseStgMedium calls it).
class CountingUnknown : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Never deletes itself, so it can live on the stack. refs starts at one for that owner, and
  // releases counts every Release call, which is how tests see a medium handed back to its owner.
  ULONG STDMETHODCALLTYPE Release() override {
    ++releases;
    return --refs;
  }
  ULONG refs = 1;
  int releases = 0;
};

// Another program's data object: formats and raw blocks as given.
class ForeignData : public IDataObject {
 public:
  // One offered format. fail_get makes GetData fail for it; a non-null release is handed out as
  // the medium's pUnkForRelease.
  struct Entry {
    FORMATETC format;
    std::string bytes;
    bool fail_get = false;
    IUnknown* release = nullptr;  // handed out with the medium
  };
  void Add(UINT cf, const std::string& bytes) { entries.push_back({Format(cf), bytes}); }
  // Includes the terminating zero: (size + 1) * 2 bytes for each wide string.
  void AddWide(UINT cf, const std::wstring& text) {
    Add(cf, std::string(reinterpret_cast<const char*>(text.c_str()),
                        (text.size() + 1) * sizeof(wchar_t)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *ppv = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Never deletes, so the object lives on the stack. refs starts at 1, and tests expect it back at
  // 1 after a read, which shows the reader released every reference it took.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // Matches on cfFormat alone and answers from the first entry of that format, so a failing entry
  // hides later ones of the same format. Each call allocates a new block for the caller. When a
  // release object is set, the block belongs to that object instead and is noted in
  // given_with_release so the test can free it.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    for (Entry& e : entries) {
      if (e.format.cfFormat != f->cfFormat) continue;
      if (e.fail_get) return E_FAIL;
      // At least one byte, so even an empty entry gives a block that can be locked.
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, e.bytes.size() ? e.bytes.size() : 1);
      void* p = GlobalLock(block);
      memcpy(p, e.bytes.data(), e.bytes.size());
      GlobalUnlock(block);
      m->tymed = TYMED_HGLOBAL;
      m->hGlobal = block;
      m->pUnkForRelease = e.release;
      if (e.release) {
        e.release->AddRef();
        given_with_release.push_back(block);
      }
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  // Lists the entry formats in insertion order through the enumerator class under test;
  // no_enumerator or an empty list refuses, leaving a reader nothing to enumerate.
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    if (no_enumerator || entries.empty()) return E_NOTIMPL;
    std::vector<FORMATETC> f;
    for (const Entry& e : entries) f.push_back(e.format);
    return DragEnumFormatEtc::CreateFormatEnumerator(static_cast<UINT>(f.size()), f.data(), out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  std::vector<Entry> entries;
  // Blocks handed out with a release object; the test frees them itself.
  std::vector<HGLOBAL> given_with_release;
  bool no_enumerator = false;
  ULONG refs = 1;
};

// A CF_HDROP block listing the paths (wide).
std::string DropFiles(const std::vector<std::wstring>& paths) {
  DROPFILES df = {};
  // pFiles equals the header size, so the list follows the header directly. Each path carries its
  // zero, and two more zero bytes end the list: {L"a"} gives the header, "a\0" as four bytes, then
  // two zero bytes.
  df.pFiles = sizeof(DROPFILES);
  df.fWide = TRUE;
  std::string out(reinterpret_cast<const char*>(&df), sizeof(df));
  for (const std::wstring& p : paths) {
    out.append(reinterpret_cast<const char*>(p.c_str()), (p.size() + 1) * sizeof(wchar_t));
  }
  out.append(2, '\0');
  return out;
}

// UTF-8 form of the string, for comparing with u8 literals.
std::string Narrow(const CefString& s) { return s.ToString(); }

// A copy of the bytes that ends just before an inaccessible page, so a
// reader that runs on past it faults. Fixed memory: its address is also its
// global handle, which must be 8-aligned to be taken for a pointer; the up
// to seven bytes between the end and the page are not zero, so a scan for a
// terminator does not stop there.
class GuardedBlock {
 public:
  // Example with 4096-byte pages and 10 bytes: span = (10 + 7 + 4095) / 4096 * 4096 = 4096. The
  // copy starts at (4096 - 10) & ~7 = 4080 and ends at 4090, six filler bytes before the no-access
  // page at 4096. The +7 leaves room to round the start down to a multiple of 8. An empty block
  // gets its pointer at the guard page itself, so any read of it is an access violation.
  explicit GuardedBlock(const std::string& bytes) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize;
    size_t span = (bytes.size() + 7 + page - 1) / page * page;
    base_ = static_cast<char*>(
        VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    // If the allocation fails, data() stays null, which the tests assert against.
    if (!base_) return;
    DWORD old = 0;
    // The page after span gets no access, so reading past the copy stops the process at once.
    VirtualProtect(base_ + span, page, PAGE_NOACCESS, &old);
    p_ = base_ + ((span - bytes.size()) & ~static_cast<size_t>(7));
    // The filler covers the whole span before the copy is written over its tail.
    memset(base_, 0xA5, span);
    if (!bytes.empty()) memcpy(p_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~GuardedBlock() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;
  void* data() const { return p_; }
  size_t size() const { return size_; }
  HGLOBAL handle() const { return static_cast<HGLOBAL>(p_); }

 private:
  char* base_ = nullptr;
  char* p_ = nullptr;
  size_t size_ = 0;
};

// A DROPFILES header, wide or ANSI, followed by the raw list bytes.
std::string DropHeader(bool wide, const std::string& list) {
  DROPFILES df = {};
  df.pFiles = sizeof(DROPFILES);
  df.fWide = wide;
  // Unlike DropFiles this adds no terminators: the caller's list bytes decide exactly where the
  // list and the block end.
  return std::string(reinterpret_cast<const char*>(&df), sizeof(df)) + list;
}

// The length comes from size(), so zeros embedded in a length-built wstring are kept and no
// terminator is added.
std::string WideBytes(const std::wstring& w) {
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
}

size_t FileCount(CefRefPtr<CefDragData> data) {
  std::vector<CefString> names;
  data->GetFileNames(names);
  return names.size();
}

// Each single operation maps to its own effect. Generic, private and delete have none, so their
// mix gives DROPEFFECT_NONE, and in a mix only the known bits survive. In the other direction,
// DROPEFFECT_SCROLL maps to no operation.
TEST(DragDrop, OperationMasksAndDropEffects) {
  const struct {
    uint32_t ops;
    DWORD effect;
  } to_effect[] = {
      {DRAG_OPERATION_COPY, DROPEFFECT_COPY},
      {DRAG_OPERATION_LINK, DROPEFFECT_LINK},
      {DRAG_OPERATION_MOVE, DROPEFFECT_MOVE},
      {DRAG_OPERATION_GENERIC | DRAG_OPERATION_PRIVATE | DRAG_OPERATION_DELETE, DROPEFFECT_NONE},
      {DRAG_OPERATION_COPY | DRAG_OPERATION_MOVE | DRAG_OPERATION_GENERIC,
       DROPEFFECT_COPY | DROPEFFECT_MOVE},
  };
  for (const auto& c : to_effect) {
    SCOPED_TRACE(c.ops);
    EXPECT_EQ(browser::OperationsToEffect(c.ops), c.effect);
  }
  const struct {
    DWORD effect;
    uint32_t ops;
  } to_ops[] = {
      {DROPEFFECT_COPY, DRAG_OPERATION_COPY},
      {DROPEFFECT_LINK, DRAG_OPERATION_LINK},
      {DROPEFFECT_MOVE, DRAG_OPERATION_MOVE},
      {DROPEFFECT_SCROLL, DRAG_OPERATION_NONE},
      {DROPEFFECT_COPY | DROPEFFECT_LINK, DRAG_OPERATION_COPY | DRAG_OPERATION_LINK},
  };
  for (const auto& c : to_ops) {
    SCOPED_TRACE(c.effect);
    EXPECT_EQ(static_cast<uint32_t>(browser::EffectToOperations(c.effect)), c.ops);
  }
}

// RegisterClipboardFormatW returns the same id for a name already registered, so equality proves
// each format was registered under that name.
TEST(DragDrop, ClipboardFormatsAreRegisteredByName) {
  const struct {
    UINT id;
    const wchar_t* name;
  } cases[] = {
      {browser::cf_file_contents, L"FileContents"},
      {browser::cf_file_descriptor, L"FileGroupDescriptorW"},
      {browser::cf_html, L"HTML Format"},
      {browser::cf_moz_url, L"text/x-moz-url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id);
    EXPECT_NE(c.id, 0u);
    EXPECT_EQ(c.id, RegisterClipboardFormatW(c.name));
  }
}

// Text, link and HTML are offered in that order. The link block is the URL, a line feed and the
// title. The HTML block is the CF_HTML wrapping of the UTF-8 fragment with its base URL, followed
// by one zero byte.
TEST(DragDrop, PageDragBecomesTextLinkAndHtmlInThatOrder) {
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(L"拖动的文字");
  data->SetLinkURL(L"https://example.test/a");
  data->SetLinkTitle(L"标题");
  data->SetFragmentHtml(L"<b>粗</b>");
  data->SetFragmentBaseURL(L"https://example.test/");
  base::ScopedComPtr<IDataObject> obj(browser::MakeDataObject(data));
  ASSERT_TRUE(obj);
  EXPECT_EQ(ListFormats(obj.get()),
            (std::vector<UINT>{CF_UNICODETEXT, browser::cf_moz_url, browser::cf_html}));

  FORMATETC f = Format(CF_UNICODETEXT);
  STGMEDIUM m = {};
  ASSERT_EQ(obj->GetData(&f, &m), S_OK);
  EXPECT_EQ(BlockWide(m.hGlobal), L"拖动的文字");
  // No release object, so the receiver frees the block itself.
  EXPECT_EQ(m.pUnkForRelease, nullptr);
  ReleaseStgMedium(&m);

  f = Format(browser::cf_moz_url);
  ASSERT_EQ(obj->GetData(&f, &m), S_OK);
  EXPECT_EQ(BlockWide(m.hGlobal), L"https://example.test/a\n标题");
  ReleaseStgMedium(&m);

  f = Format(browser::cf_html);
  ASSERT_EQ(obj->GetData(&f, &m), S_OK);
  std::string html = BlockBytes(m.hGlobal);
  ReleaseStgMedium(&m);
  std::string expected = browser::WrapCfHtml(u8"<b>粗</b>", "https://example.test/");
  // Exactly one byte longer than the wrapped text: its terminating zero.
  ASSERT_EQ(html.size(), expected.size() + 1);  // with its terminating zero
  EXPECT_EQ(html.substr(0, expected.size()), expected);
  EXPECT_EQ(html.back(), '\0');
}

// A file adds its descriptor and then its contents after the three other formats. The byte pattern
// i * 7 wraps every 256 bytes, so a misplaced or cut copy of the 100000 bytes shows.
TEST(DragDrop, PageDragWithAFileAddsDescriptorThenContents) {
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(L"t");
  data->SetLinkURL(L"u");
  data->SetFragmentHtml(L"<i>h</i>");
  std::string bytes(100000, 'x');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  data->SetFileContents(L"报告.txt", bytes);
  base::ScopedComPtr<IDataObject> obj(browser::MakeDataObject(data));
  EXPECT_EQ(ListFormats(obj.get()),
            (std::vector<UINT>{CF_UNICODETEXT, browser::cf_moz_url, browser::cf_html,
                               browser::cf_file_descriptor, browser::cf_file_contents}));
  FORMATETC f = Format(browser::cf_file_descriptor);
  STGMEDIUM m = {};
  ASSERT_EQ(obj->GetData(&f, &m), S_OK);
  const FILEGROUPDESCRIPTORW* group = static_cast<FILEGROUPDESCRIPTORW*>(GlobalLock(m.hGlobal));
  EXPECT_EQ(group->cItems, 1u);
  // Only FD_LINKUI is set; with no FD_FILESIZE flag the size field stays 0.
  EXPECT_EQ(group->fgd[0].dwFlags, static_cast<DWORD>(FD_LINKUI));
  EXPECT_STREQ(group->fgd[0].cFileName, L"报告.txt");
  EXPECT_EQ(group->fgd[0].nFileSizeLow, 0u);
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  f = Format(browser::cf_file_contents);
  ASSERT_EQ(obj->GetData(&f, &m), S_OK);
  EXPECT_EQ(BlockBytes(m.hGlobal), bytes);
  ReleaseStgMedium(&m);

  // Empty drag data offers no format at all.
  CefRefPtr<CefDragData> empty = CefDragData::Create();
  obj.reset(browser::MakeDataObject(empty));
  EXPECT_TRUE(ListFormats(obj.get()).empty());
}

// 300 characters are cut to 259, leaving room for the terminator in the 260-character name field.
TEST(DragDrop, FileDescriptorNameIsCutTo259Characters) {
  STGMEDIUM m = {};
  browser::StoreFileDescriptor(&m, std::wstring(300, L'n'));
  ASSERT_TRUE(m.hGlobal);
  EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  const FILEGROUPDESCRIPTORW* group = static_cast<FILEGROUPDESCRIPTORW*>(GlobalLock(m.hGlobal));
  EXPECT_EQ(std::wstring(group->fgd[0].cFileName), std::wstring(259, L'n'));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
}

// Offsets without a source line: the header is 105 bytes, so StartHTML is 105. The fragment starts
// at 141 and its 8 bytes end at 149, and EndHTML 185 is the whole length. Each number has ten
// digits, so the header length does not depend on the values.
TEST(DragDrop, CfHtmlHeaderOffsets) {
  std::string text = browser::WrapCfHtml("12345678", "");
  EXPECT_EQ(text.substr(0, 105),
            "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000185\r\n"
            "StartFragment:0000000141\r\nEndFragment:0000000149\r\n");
  EXPECT_EQ(text.size(), 185u);
  EXPECT_EQ(text.substr(141, 8), "12345678");

  // "SourceURL:u\r\n" adds 13 header bytes and shifts every offset by 13: 118, 154, 162 and 198.
  text = browser::WrapCfHtml("12345678", "u");
  EXPECT_EQ(text.substr(0, 118),
            "Version:0.9\r\nStartHTML:0000000118\r\nEndHTML:0000000198\r\n"
            "StartFragment:0000000154\r\nEndFragment:0000000162\r\nSourceURL:u\r\n");
  EXPECT_EQ(text.substr(154, 8), "12345678");
  // An empty fragment gives no text, even with a URL.
  EXPECT_EQ(browser::WrapCfHtml("", "u"), "");
}

// The second case's header lines are 13, 26 and 24 bytes long, so 63 is exactly where "abc" starts
// and 66 where it ends. A fragment running past the end, a start past the end, an end before the
// start or a negative offset all give nothing. The source line is read up to its line feed, so its
// carriage return stays in base_url.
TEST(DragDrop, CfHtmlUnwrap) {
  const struct {
    const char* name;
    std::string text;
    std::string html;
    std::string base_url;
  } cases[] = {
      {"round trip", browser::WrapCfHtml("<p>x</p>", "https://a.test/"), "<p>x</p>",
       "https://a.test/\r"},
      {"numeric fields without markers",
       "Version:0.9\r\nStartFragment:0000000063\r\nEndFragment:0000000066\r\nabc", "abc", ""},
      {"source line keeps its carriage return",
       "SourceURL:http://b.test/\r\n<html><!--StartFragment-->f<!--EndFragment--></html>", "f",
       "http://b.test/\r"},
      {"fragment past the end of the text",
       "Version:0.9\r\nStartFragment:0000000063\r\nEndFragment:0000009999\r\nabc", "", ""},
      {"start past the end", "StartFragment:500\r\nEndFragment:600\r\n", "", ""},
      {"end before start", "StartFragment:20\r\nEndFragment:10\r\n0123456789012345678901", "", ""},
      {"negative offsets", "StartFragment:-5\r\nEndFragment:3\r\nabc", "", ""},
      {"no fragment at all", "Version:0.9\r\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string html, base_url;
    browser::UnwrapCfHtml(c.text, &html, &base_url);
    EXPECT_EQ(html, c.html);
    EXPECT_EQ(base_url, c.base_url);
  }
  // Without markers or offset fields the fragment bounds are npos, while html_start finds "<html"
  // at index 1.
  size_t html_start = 0, start = 0, end = 0;
  browser::ParseCfHtml("x<html>", nullptr, &html_start, &start, &end);
  EXPECT_EQ(html_start, 1u);
  EXPECT_EQ(start, std::string::npos);
  EXPECT_EQ(end, std::string::npos);
}

// formats[1] carries a target device so the test can check that Next hands out its own copy. A
// zero count, a null array or a null out pointer is refused with E_INVALIDARG.
TEST(DragDrop, EnumeratorSkipNextCloneAndArguments) {
  DVTARGETDEVICE device = {};
  device.tdSize = sizeof(device);
  FORMATETC formats[4] = {Format(CF_TEXT), Format(CF_UNICODETEXT), Format(CF_HDROP),
                          Format(browser::cf_html)};
  formats[1].ptd = &device;
  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(DragEnumFormatEtc::CreateFormatEnumerator(0, formats, &e), E_INVALIDARG);
  EXPECT_EQ(DragEnumFormatEtc::CreateFormatEnumerator(4, nullptr, &e), E_INVALIDARG);
  EXPECT_EQ(DragEnumFormatEtc::CreateFormatEnumerator(4, formats, nullptr), E_INVALIDARG);
  ASSERT_EQ(DragEnumFormatEtc::CreateFormatEnumerator(4, formats, &e), S_OK);

  // Skipping exactly onto the end succeeds; one entry more answers S_FALSE.
  EXPECT_EQ(e->Skip(4), S_OK);  // exactly the end
  EXPECT_EQ(e->Skip(1), S_FALSE);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  FORMATETC out[10] = {};
  ULONG got = 99;
  // After Reset and one skip, three of the four remain, so asking for ten gives S_FALSE with got =
  // 3.
  EXPECT_EQ(e->Next(10, out, &got), S_FALSE);
  ASSERT_EQ(got, 3u);
  EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
  ASSERT_TRUE(out[0].ptd);
  EXPECT_NE(out[0].ptd, &device);  // a copy the caller owns
  EXPECT_EQ(out[0].ptd->tdSize, sizeof(device));
  // The caller owns the copied device and frees it with CoTaskMemFree.
  CoTaskMemFree(out[0].ptd);
  EXPECT_EQ(out[2].cfFormat, browser::cf_html);

  // A huge skip does not wrap the index back into the list.
  e->Reset();
  EXPECT_EQ(e->Skip(1), S_OK);
  // From index 1, a 32-bit index plus 0xFFFFFFFF would wrap to 0. The enumerator stays at the end
  // instead, where Next fetches nothing and even Skip(0) answers S_FALSE.
  EXPECT_EQ(e->Skip(0xFFFFFFFF), S_FALSE);
  got = 99;
  EXPECT_EQ(e->Next(1, out, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(e->Skip(0), S_FALSE);

  e->Reset();
  e->Skip(2);
  IEnumFORMATETC* clone = nullptr;
  // The clone keeps the position, index 2, so its first entry is CF_HDROP.
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(out[0].cfFormat, CF_HDROP);
  IUnknown* unk = nullptr;
  EXPECT_EQ(clone->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&unk)), E_NOINTERFACE);
  EXPECT_EQ(unk, nullptr);
  // Each enumerator has its own count, started at 1; both reaching 0 shows that Clone handed out
  // exactly one reference.
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(e->Release(), 0u);
}

// A request matches on format, aspect and any overlap of tymed bits; lindex is not compared.
// GetData hands out a new copy, so the receiver's ReleaseStgMedium never frees the stored block.
TEST(DragDrop, DataObjectLookupCopiesAndRefusals) {
  FORMATETC formats[1] = {Format(CF_UNICODETEXT)};
  STGMEDIUM media[1] = {};
  browser::StoreWideText(&media[0], L"abc");
  DataObjectWin* obj = DataObjectWin::Create(formats, media, 1);

  FORMATETC want = Format(CF_UNICODETEXT, TYMED_HGLOBAL | TYMED_ISTREAM);
  want.lindex = 7;  // not compared
  EXPECT_EQ(obj->QueryGetData(&want), S_OK);
  STGMEDIUM m = {};
  ASSERT_EQ(obj->GetData(&want, &m), S_OK);
  EXPECT_NE(m.hGlobal, media[0].hGlobal);
  EXPECT_EQ(BlockWide(m.hGlobal), L"abc");
  ReleaseStgMedium(&m);

  const struct {
    const char* name;
    FORMATETC f;
  } misses[] = {
      {"other format", Format(CF_TEXT)},
      {"other medium", Format(CF_UNICODETEXT, TYMED_ISTREAM)},
      {"other aspect", {CF_UNICODETEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}},
  };
  for (const auto& c : misses) {
    SCOPED_TRACE(c.name);
    FORMATETC f = c.f;
    EXPECT_EQ(obj->QueryGetData(&f), DV_E_FORMATETC);
    EXPECT_EQ(obj->GetData(&f, &m), DV_E_FORMATETC);
  }
  // GetCanonicalFormatEtc clears the output's ptd even though it answers E_NOTIMPL; the value 1 is
  // only a marker that must be overwritten.
  FORMATETC canon = Format(CF_TEXT);
  canon.ptd = reinterpret_cast<DVTARGETDEVICE*>(1);
  EXPECT_EQ(obj->GetCanonicalFormatEtc(&want, &canon), E_NOTIMPL);
  EXPECT_EQ(canon.ptd, nullptr);
  EXPECT_EQ(obj->GetDataHere(&want, &m), E_NOTIMPL);
  EXPECT_EQ(obj->SetData(&want, &m, FALSE), E_NOTIMPL);
  EXPECT_EQ(obj->DAdvise(&want, 0, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(obj->DUnadvise(0), E_NOTIMPL);
  EXPECT_EQ(obj->EnumDAdvise(nullptr), E_NOTIMPL);
  // The enumerator lists exactly the one stored format.
  EXPECT_EQ(ListFormats(obj), std::vector<UINT>{CF_UNICODETEXT});
  // Create returned the object with one reference.
  EXPECT_EQ(obj->Release(), 0u);
}

// A held medium with a null block makes GetData fail and leave the output empty. The second
// medium's release object shows the media stay held until the object goes: its Release is called
// only when the last reference is dropped.
TEST(DragDrop, DataObjectReportsAFailedCopyAndReleasesItsMedia) {
  CountingUnknown owner;
  FORMATETC formats[2] = {Format(CF_UNICODETEXT), Format(CF_TEXT)};
  STGMEDIUM media[2] = {};
  media[0].tymed = TYMED_HGLOBAL;
  media[0].hGlobal = nullptr;  // as a failed allocation leaves it
  // Two bytes: "x" and its terminator.
  browser::StoreBytes(&media[1], "x", 2);
  media[1].pUnkForRelease = &owner;
  base::ScopedComPtr<DataObjectWin> obj(DataObjectWin::Create(formats, media, 2));
  FORMATETC f = Format(CF_UNICODETEXT);
  STGMEDIUM m = {};
  EXPECT_TRUE(FAILED(obj->GetData(&f, &m)));
  EXPECT_EQ(m.hGlobal, nullptr);
  EXPECT_EQ(owner.releases, 0);
  obj.reset();
  EXPECT_EQ(owner.releases, 1);  // the held medium went back to its owner
}

// The link block is split at its last line feed: everything before it is the URL, even with an
// inner line feed, and the rest is the title. File names keep only their last path part, so a full
// path gives just the file name.
TEST(DragDrop, ForeignTextLinkHtmlAndFiles) {
  ForeignData src;
  src.AddWide(CF_UNICODETEXT, L"你好");
  src.AddWide(browser::cf_moz_url, L"https://x.test/a\nb\n链接");
  std::string cf = browser::WrapCfHtml(u8"<p>段</p>", "https://x.test/");
  src.Add(browser::cf_html, cf + '\0');
  src.Add(CF_HDROP, DropFiles({L"C:\\d\\一.txt", L"plain"}));
  CefRefPtr<CefDragData> data = browser::ReadDataObject(&src);
  EXPECT_EQ(data->GetFragmentText().ToWString(), L"你好");
  EXPECT_EQ(data->GetLinkURL().ToWString(), L"https://x.test/a\nb");
  EXPECT_EQ(data->GetLinkTitle().ToWString(), L"链接");
  EXPECT_EQ(Narrow(data->GetFragmentHtml()), u8"<p>段</p>");
  // The source line keeps its carriage return, as the format is read.
  EXPECT_EQ(Narrow(data->GetFragmentBaseURL()), "https://x.test/\r");
  std::vector<CefString> names;
  ASSERT_TRUE(data->GetFileNames(names));
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].ToWString(), L"一.txt");
  EXPECT_EQ(names[1].ToWString(), L"plain");
  // Back at one reference: the reader released all it took.
  EXPECT_EQ(src.refs, 1u);
}

// Each block is read only within its size. Four bytes of wide text without a terminator give "ab",
// and an odd byte count drops the last byte. A link without a line feed is both URL and title.
// HTML offsets or file lists reaching outside the block give nothing.
TEST(DragDrop, ForeignDataIsReadWithinItsBlock) {
  const struct {
    const char* name;
    UINT cf;
    std::string bytes;
    std::wstring text, url, title, html;
    size_t files;
  } cases[] = {
      {"unterminated wide text", CF_UNICODETEXT, std::string("a\0b\0", 4), L"ab"},
      {"odd byte count", CF_UNICODETEXT, std::string("a\0b", 3), L"a"},
      {"unterminated link", browser::cf_moz_url, std::string("u\0", 2), L"", L"u", L"u"},
      {"link without a line feed", browser::cf_moz_url, std::string("u\0r\0l\0\0\0", 8), L"",
       L"url", L"url"},
      {"html offsets past the end", browser::cf_html,
       "StartFragment:0000000040\r\nEndFragment:0000090000\r\nabc", L"", L"", L"", L""},
      {"drop list pointing outside", CF_HDROP, std::string(sizeof(DROPFILES), '\0'), L"", L"", L"",
       L"", 0},
      {"drop list without its end", CF_HDROP,
       DropFiles({L"C:\\a"}).substr(0, sizeof(DROPFILES) + 6), L"", L"", L"", L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForeignData src;
    src.Add(c.cf, c.bytes);
    // The header-only case gets pFiles 4096, pointing far past its block.
    if (c.cf == CF_HDROP && c.bytes.size() == sizeof(DROPFILES)) {
      DROPFILES df = {};
      df.pFiles = 4096;
      df.fWide = TRUE;
      src.entries[0].bytes.assign(reinterpret_cast<const char*>(&df), sizeof(df));
    }
    CefRefPtr<CefDragData> data = browser::ReadDataObject(&src);
    EXPECT_EQ(data->GetFragmentText().ToWString(), c.text);
    EXPECT_EQ(data->GetLinkURL().ToWString(), c.url);
    EXPECT_EQ(data->GetLinkTitle().ToWString(), c.title);
    EXPECT_EQ(data->GetFragmentHtml().ToWString(), c.html);
    std::vector<CefString> names;
    data->GetFileNames(names);
    EXPECT_EQ(names.size(), c.files);
  }
}

// An empty list ends at its first terminator; DragQueryFileW would step over
// it and read what follows as file names, past the block when it is short.
TEST(DragDrop, EmptyDropListGivesNoFiles) {
  // A lone terminator is an empty list; read from the guarded block, any step past it is an access
  // violation. Each case is read both straight from the block and through a data object.
  const struct {
    const char* name;
    std::string block;
  } cases[] = {
      {"wide, nothing after", DropHeader(true, std::string(2, '\0'))},
      {"ansi, nothing after", DropHeader(false, std::string(1, '\0'))},
      {"wide, a name after the end", DropHeader(true, WideBytes(std::wstring(L"\0C:\\x\0\0", 7)))},
      {"ansi, a name after the end", DropHeader(false, std::string("\0C:\\x\0\0", 7))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBlock block(c.block);
    ASSERT_TRUE(block.data());
    CefRefPtr<CefDragData> data = CefDragData::Create();
    browser::ReadDataBlock(CF_HDROP, block.data(), block.size(), block.handle(), data);
    EXPECT_EQ(FileCount(data), 0u);

    ForeignData src;
    src.Add(CF_HDROP, c.block);
    EXPECT_EQ(FileCount(browser::ReadDataObject(&src)), 0u);
  }
  // A list that fills its block exactly is still read, in both forms.
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide);
    // "C:\a", "D:\b" and the final terminator make 11 characters, ending exactly at the guard
    // page.
    std::string list = wide ? WideBytes(std::wstring(L"C:\\a\0D:\\b\0\0", 11))
                            : std::string("C:\\a\0D:\\b\0\0", 11);
    GuardedBlock block(DropHeader(wide, list));
    CefRefPtr<CefDragData> data = CefDragData::Create();
    browser::ReadDataBlock(CF_HDROP, block.data(), block.size(), block.handle(), data);
    std::vector<CefString> names;
    data->GetFileNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].ToWString(), L"a");
    EXPECT_EQ(names[1].ToWString(), L"b");
  }
}

// Unicode text wins whichever order the two formats come in.
TEST(DragDrop, UnicodeTextWinsOverAnsiTextWhicheverComesFirst) {
  for (bool ansi_first : {false, true}) {
    SCOPED_TRACE(ansi_first);
    ForeignData src;
    if (ansi_first) src.Add(CF_TEXT, std::string("ansi\0", 5));
    src.AddWide(CF_UNICODETEXT, L"宽字符");
    if (!ansi_first) src.Add(CF_TEXT, std::string("ansi\0", 5));
    EXPECT_EQ(browser::ReadDataObject(&src)->GetFragmentText().ToWString(), L"宽字符");
  }
  // Alone, CF_TEXT is text of the ANSI code page (1252 under LC_ALL=C).
  ForeignData src;
  src.Add(CF_TEXT, std::string("caf\xe9", 4));
  // The expected text is converted with the same ANSI code page, so the test holds under any code
  // page.
  std::wstring expected(4, L'\0');
  MultiByteToWideChar(CP_ACP, 0, "caf\xe9", 4, &expected[0], 4);
  EXPECT_EQ(browser::ReadDataObject(&src)->GetFragmentText().ToWString(), expected);
}

// An entry whose GetData fails is skipped and the next format is still read; the stream entry of
// the same format is not taken as text.
TEST(DragDrop, ForeignEntriesThatCannotBeReadAreSkipped) {
  ForeignData src;
  src.AddWide(CF_UNICODETEXT, L"t");
  src.entries[0].fail_get = true;
  src.AddWide(browser::cf_moz_url, L"u");
  src.entries.push_back({Format(CF_UNICODETEXT, TYMED_ISTREAM), "x"});  // not a global block
  CefRefPtr<CefDragData> data = browser::ReadDataObject(&src);
  EXPECT_EQ(data->GetFragmentText().ToWString(), L"");
  EXPECT_EQ(data->GetLinkURL().ToWString(), L"u");

  // Without an enumerator nothing is read, not even the text GetData would give.
  ForeignData none;
  none.AddWide(CF_UNICODETEXT, L"t");
  none.no_enumerator = true;
  data = browser::ReadDataObject(&none);
  EXPECT_FALSE(data->IsFragment());
  // Even a null data object yields a drag data object, never null.
  EXPECT_TRUE(browser::ReadDataObject(nullptr));
}

// An enumerator that answers S_OK with |per_call| entries every time: the
// first is Unicode text, the rest a format nobody reads. It gives up only
// after |limit| calls, so a reader that trusts it still ends.
class EndlessFormats : public IEnumFORMATETC {
 public:
  // limit is only a backstop; the tests expect the reader to stop long before it.
  EndlessFormats(ULONG per_call, int limit) : per_call_(per_call), limit_(limit) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // Until the limit, Next always answers S_OK with min(per_call, n) entries; only the first of
  // each batch is Unicode text.
  HRESULT STDMETHODCALLTYPE Next(ULONG n, FORMATETC* out, ULONG* fetched) override {
    if (++calls > limit_) {
      if (fetched) *fetched = 0;
      return S_FALSE;
    }
    ULONG k = per_call_ < n ? per_call_ : n;
    for (ULONG i = 0; i < k; ++i) out[i] = Format(i == 0 ? CF_UNICODETEXT : 0xC123);
    if (fetched) *fetched = k;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }
  int calls = 0;
  ULONG refs = 1;

 private:
  ULONG per_call_;
  int limit_;
};

class EndlessData : public ForeignData {
 public:
  // Holds text that GetData can give, while the enumerator it hands out never ends by itself.
  explicit EndlessData(EndlessFormats* formats) : formats_(formats) {
    AddWide(CF_UNICODETEXT, L"\x6587\x5B57");
  }
  // Each call hands out the shared enumerator with one more reference, which the reader must
  // release.
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    formats_->AddRef();
    *out = formats_;
    return S_OK;
  }

 private:
  EndlessFormats* formats_;
};

// The reader must cap how much it enumerates: with full batches it stops by 200 calls, and a batch
// shorter than asked ends the walk even with S_OK. Stopping after one call when each call yields
// one entry shows the reader asks for more than one entry at a time.
TEST(DragDrop, AnEnumeratorThatNeverEndsIsReadOnlySoFar) {
  const struct {
    const char* name;
    ULONG per_call;
    int most_calls;
  } cases[] = {
      {"full batches forever", 10, 200},
      {"a short batch that claims success", 3, 1},
      {"one entry at a time", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessFormats formats(c.per_call, 100000);
    EndlessData src(&formats);
    CefRefPtr<CefDragData> data = browser::ReadDataObject(&src);
    EXPECT_LE(formats.calls, c.most_calls);
    // The entries fetched before the end still count.
    EXPECT_EQ(data->GetFragmentText().ToWString(), L"\x6587\x5B57");
    // The reader released the enumerator.
    EXPECT_EQ(formats.refs, 1u);
  }
}

// With a release object, freeing the medium calls the owner's Release once and leaves the block
// alone, so the block is still allocated and the test frees it.
TEST(DragDrop, FileListWithAReleaseObjectGoesBackToItsOwner) {
  CountingUnknown owner;
  ForeignData src;
  src.Add(CF_HDROP, DropFiles({L"C:\\x\\y.bin"}));
  src.entries[0].release = &owner;
  CefRefPtr<CefDragData> data = browser::ReadDataObject(&src);
  std::vector<CefString> names;
  ASSERT_TRUE(data->GetFileNames(names));
  EXPECT_EQ(names[0].ToWString(), L"y.bin");
  EXPECT_EQ(owner.releases, 1);
  // The block belongs to the owner: it was not freed behind its back.
  ASSERT_EQ(src.given_with_release.size(), 1u);
  EXPECT_NE(GlobalSize(src.given_with_release[0]), 0u);
  GlobalFree(src.given_with_release[0]);
}

// Records what the drop target hands on.
class RecordingEvents : public browser::OsrDragEvents {
 public:
  // Keeps the drag data for the test to inspect; every event is answered with answer.
  CefBrowserHost::DragOperationsMask OnDragEnter(CefRefPtr<CefDragData> drag_data, CefMouseEvent ev,
                                                 CefBrowserHost::DragOperationsMask e) override {
    data = drag_data;
    Note("enter", ev, e);
    return answer;
  }
  CefBrowserHost::DragOperationsMask OnDragOver(CefMouseEvent ev,
                                                CefBrowserHost::DragOperationsMask e) override {
    Note("over", ev, e);
    return answer;
  }
  void OnDragLeave() override { calls.push_back("leave"); }
  CefBrowserHost::DragOperationsMask OnDrop(CefMouseEvent ev,
                                            CefBrowserHost::DragOperationsMask e) override {
    Note("drop", ev, e);
    return answer;
  }
  // One line per event: its name, client x and y, modifier flags and allowed operations, as
  // numbers.
  void Note(const char* what, const CefMouseEvent& ev, uint32_t allowed) {
    calls.push_back(std::string(what) + " " + std::to_string(ev.x) + " " + std::to_string(ev.y) +
                    " " + std::to_string(ev.modifiers) + " " + std::to_string(allowed));
  }
  CefRefPtr<CefDragData> data;
  CefBrowserHost::DragOperationsMask answer = DRAG_OPERATION_COPY;
  std::vector<std::string> calls;
};

class DragWindowTest : public ::testing::Test {
 protected:
  // OLE is initialized for RegisterDragDrop and DoDragDrop. The topmost visible popup sits at a
  // fixed place on the screen so the cursor can be put over it.
  void SetUp() override {
    ole_.emplace();
    ASSERT_TRUE(ole_->succeeded());
    base::RegisterWindowClass(L"dragdrop_test_wnd", DefWindowProcW);
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, L"dragdrop_test_wnd", L"", WS_POPUP | WS_VISIBLE, 1100,
                            80, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(hwnd_);
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    ole_.reset();
  }
  // |other| takes drops on the window, the cursor rests at its centre and
  // the keyboard state is clear but for |held| (a key that is down).
  void OverOtherTarget(testutil::OtherDropTarget* other, int held = 0) {
    // The other target takes drops on the window, and the cursor rests at its centre so the drag
    // finds that window under it. With held zero the button counts as up and the drag drops at
    // once.
    ASSERT_EQ(RegisterDragDrop(hwnd_, other), S_OK);
    RECT rc;
    GetWindowRect(hwnd_, &rc);
    SetCursorPos((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    BYTE keys[256] = {};
    if (held) keys[held] = 0x80;
    SetKeyboardState(keys);
  }
  std::optional<base::ScopedOleInitializer> ole_;
  HWND hwnd_ = nullptr;
};

// Screen points become client points: origin + (15, 25) arrives as 15, 25. Shift and the left
// button become 2 + 16 = 18, and COPY | MOVE allowed becomes 1 + 16 = 17. The effect handed back
// is the events' answer mapped to an effect, even MOVE where only LINK was allowed.
TEST_F(DragWindowTest, DropTargetHandsOnClientPointsAndMappedEffects) {
  RecordingEvents events;
  DropTargetWin* target = DropTargetWin::Create(&events, hwnd_);
  ForeignData src;
  src.AddWide(CF_UNICODETEXT, L"进来");
  POINT origin = {0, 0};
  ClientToScreen(hwnd_, &origin);
  POINTL pt = {origin.x + 15, origin.y + 25};
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragEnter(&src, MK_LBUTTON | MK_SHIFT, pt, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_TRUE(events.data);
  EXPECT_EQ(events.data->GetFragmentText().ToWString(), L"进来");
  events.answer = DRAG_OPERATION_MOVE;
  effect = DROPEFFECT_LINK;
  pt.x += 1;
  EXPECT_EQ(target->DragOver(MK_LBUTTON, pt, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(target->DragLeave(), S_OK);
  effect = DROPEFFECT_MOVE;
  events.answer = DRAG_OPERATION_NONE;
  EXPECT_EQ(target->Drop(&src, 0, pt, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // Shift (2) and the left button (16) as browser flags; allowed operations
  // as browser masks.
  EXPECT_EQ(events.calls, (std::vector<std::string>{"enter 15 25 18 17", "over 16 25 16 2", "leave",
                                                    "drop 16 25 0 16"}));
  EXPECT_EQ(target->Release(), 0u);

  // A target without events refuses every drag call with E_UNEXPECTED but still answers
  // QueryInterface.
  DropTargetWin* orphan = DropTargetWin::Create(nullptr, hwnd_);
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(orphan->DragEnter(&src, 0, pt, &effect), E_UNEXPECTED);
  EXPECT_EQ(orphan->DragOver(0, pt, &effect), E_UNEXPECTED);
  EXPECT_EQ(orphan->DragLeave(), E_UNEXPECTED);
  EXPECT_EQ(orphan->Drop(&src, 0, pt, &effect), E_UNEXPECTED);
  base::ScopedComPtr<IDropTarget> as_target;
  EXPECT_EQ(orphan->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(as_target.receive())),
            S_OK);
  EXPECT_EQ(as_target.get(), static_cast<IDropTarget*>(orphan));
  as_target.reset();
  EXPECT_EQ(orphan->Release(), 0u);
}

// Escape cancels whatever the buttons are. A released left button drops, even with the right one
// down, and a held left button keeps the drag going. The standard cursors are used.
TEST(DragDrop, DropSourceContinuesDropsOrCancels) {
  DropSourceWin* source = DropSourceWin::Create();
  const struct {
    BOOL escape;
    DWORD keys;
    HRESULT result;
  } cases[] = {
      {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
      {TRUE, 0, DRAGDROP_S_CANCEL},
      {FALSE, 0, DRAGDROP_S_DROP},
      {FALSE, MK_RBUTTON, DRAGDROP_S_DROP},
      {FALSE, MK_LBUTTON | MK_CONTROL, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.escape << " " << c.keys);
    EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.result);
  }
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  EXPECT_EQ(source->Release(), 0u);
}

// StartDragging runs the modal drag from the page's data. With the button up it drops on the other
// target at once and returns the operation taken, COPY out of COPY | MOVE.
TEST_F(DragWindowTest, PageDragDropsOnAnotherProgramsTarget) {
  testutil::OtherDropTarget other;
  OverOtherTarget(&other);  // the button is already up: the drag drops at once

  RecordingEvents events;
  DropTargetWin* source = DropTargetWin::Create(&events, hwnd_);
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(L"从页面");
  data->SetLinkURL(L"https://p.test/");
  data->SetFileContents(L"f.bin", "bytes");
  CefBrowserHost::DragOperationsMask done = source->StartDragging(
      nullptr, data,
      static_cast<CefRenderHandler::DragOperationsMask>(DRAG_OPERATION_COPY | DRAG_OPERATION_MOVE),
      0, 0);
  EXPECT_EQ(static_cast<uint32_t>(done), static_cast<uint32_t>(DRAG_OPERATION_COPY));
  ASSERT_TRUE(other.dropped);
  EXPECT_EQ(other.dropped->GetFragmentText().ToWString(), L"从页面");
  EXPECT_EQ(other.dropped->GetLinkURL().ToWString(), L"https://p.test/");
  // The page's own drag data keeps its file: only the copy kept for a drag
  // coming back loses it.
  EXPECT_EQ(data->GetFileContents(nullptr), 5u);
  RevokeDragDrop(hwnd_);
  EXPECT_EQ(source->Release(), 0u);
  // The other target let go of everything it was given.
  EXPECT_EQ(other.refs, 1u);
}

// The program's own import of DoDragDrop, swapped for the time of a test so
// that the receiver of the data object and the drop source can keep them.
typedef HRESULT(WINAPI* DoDragDropFn)(IDataObject*, IDropSource*, DWORD, DWORD*);
// Declared by the import's decorated name, so this variable is the import slot itself; this
// module's calls to DoDragDrop go through whatever it holds.
extern "C" DoDragDropFn imported_do_drag_drop __asm__("__imp__DoDragDrop@16");

// The real function, saved before the swap and written back after it.
DoDragDropFn g_real_do_drag_drop = nullptr;
IDataObject* g_kept_data = nullptr;
IDropSource* g_kept_source = nullptr;

// Takes one extra reference to each object before forwarding, so after the drag the test's
// reference should be the last one left.
HRESULT WINAPI KeepingDoDragDrop(IDataObject* data, IDropSource* source, DWORD ok, DWORD* effect) {
  data->AddRef();
  source->AddRef();
  g_kept_data = data;
  g_kept_source = source;
  return g_real_do_drag_drop(data, source, ok, effect);
}

// Swaps the slot for its own lifetime; in the test its block ends before anything is checked.
class ImportSwap {
 public:
  ImportSwap() {
    g_real_do_drag_drop = imported_do_drag_drop;
    Write(KeepingDoDragDrop);
  }
  ~ImportSwap() { Write(g_real_do_drag_drop); }

 private:
  // The slot is made writable only for the write, and its old protection is put back.
  static void Write(DoDragDropFn fn) {
    DWORD old = 0;
    VirtualProtect(&imported_do_drag_drop, sizeof(fn), PAGE_READWRITE, &old);
    imported_do_drag_drop = fn;
    VirtualProtect(&imported_do_drag_drop, sizeof(fn), old, &old);
  }
};

// Once the drag is over, the page's side holds neither the data object nor
// the drop source: the last reference is the receiver's.
TEST_F(DragWindowTest, PageDragLeavesNoReferenceBehind) {
  // Run twice: once dropped with COPY, once refused at once with NONE. Either way, the page side
  // must have let go of the data object and the drop source it passed to DoDragDrop.
  testutil::OtherDropTarget other;
  OverOtherTarget(&other);
  RecordingEvents events;
  DropTargetWin* target = DropTargetWin::Create(&events, hwnd_);
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(L"t");
  data->SetLinkURL(L"https://p.test/");
  data->SetFragmentHtml(L"<b>h</b>");
  data->SetFileContents(L"f.bin", "bytes");
  for (uint32_t allowed : {DRAG_OPERATION_COPY, DRAG_OPERATION_NONE}) {
    SCOPED_TRACE(allowed);  // dropped, and refused at once
    g_kept_data = nullptr;
    g_kept_source = nullptr;
    {
      ImportSwap swap;
      target->StartDragging(nullptr, data,
                            static_cast<CefRenderHandler::DragOperationsMask>(allowed), 0, 0);
    }
    // The swap saw the call, so DoDragDrop runs even for a drag that allows nothing.
    ASSERT_TRUE(g_kept_data);
    ASSERT_TRUE(g_kept_source);
    // Zero means the page side kept no reference.
    EXPECT_EQ(g_kept_source->Release(), 0u);
    EXPECT_EQ(g_kept_data->Release(), 0u);
  }
  RevokeDragDrop(hwnd_);
  EXPECT_EQ(target->Release(), 0u);
}

// The other target accepts nothing, so the drag ends with operation 0 and no drop; mask 1 is
// DRAG_OPERATION_COPY.
TEST_F(DragWindowTest, RefusedOrCancelledPageDragPerformsNothing) {
  testutil::OtherDropTarget other;
  other.accept = DROPEFFECT_NONE;
  OverOtherTarget(&other);
  RecordingEvents events;
  DropTargetWin* source = DropTargetWin::Create(&events, hwnd_);
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(L"x");
  EXPECT_EQ(static_cast<uint32_t>(source->StartDragging(
                nullptr, data, static_cast<CefRenderHandler::DragOperationsMask>(1), 0, 0)),
            0u);
  EXPECT_FALSE(other.dropped);

  // Button held, then Escape: cancelled.
  other.accept = DROPEFFECT_COPY;
  BYTE keys[256] = {};
  keys[VK_LBUTTON] = 0x80;
  // The button counts as held, so the drag keeps going until the posted Escape.
  SetKeyboardState(keys);
  // Posted before the drag starts, so the drag's own message loop finds it in the queue.
  PostMessageW(hwnd_, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(static_cast<uint32_t>(source->StartDragging(
                nullptr, data, static_cast<CefRenderHandler::DragOperationsMask>(1), 0, 0)),
            0u);
  EXPECT_FALSE(other.dropped);
  keys[VK_LBUTTON] = 0;
  // Clears the held button so later tests start with nothing down.
  SetKeyboardState(keys);
  RevokeDragDrop(hwnd_);
  EXPECT_EQ(source->Release(), 0u);
}

// Blocks another program could offer, one per format the reader meets.
struct SeedBlock {
  UINT format;
  std::string bytes;
};

// One well-formed block per form the reader handles, plus empty file lists and CF_HTML with
// numeric offsets but no markers. The descriptor block comes from the program's own writer and is
// copied before its medium is freed.
std::vector<SeedBlock> SeedBlocks() {
  std::vector<SeedBlock> seeds;
  // Explicit lengths keep the embedded zero; seven characters, then the terminator.
  seeds.push_back({CF_UNICODETEXT, WideBytes(std::wstring(L"\x6587\x5B57 text", 7) + L'\0')});
  seeds.push_back({CF_TEXT, std::string("caf\xe9 text\0", 10)});
  seeds.push_back(
      {browser::cf_moz_url, WideBytes(std::wstring(L"https://a.test/\ntitle") + L'\0')});
  seeds.push_back({browser::cf_html, browser::WrapCfHtml("<b>x</b>", "https://a.test/") + '\0'});
  seeds.push_back({browser::cf_html, "StartFragment:0000000040\r\nEndFragment:0000000043\r\nabc"});
  seeds.push_back(
      {CF_HDROP, DropHeader(true, WideBytes(std::wstring(L"C:\\a\\b.txt\0D:\\c\0\0", 17)))});
  seeds.push_back({CF_HDROP, DropHeader(false, std::string("C:\\a\\b.txt\0D:\\c\0\0", 17))});
  seeds.push_back({CF_HDROP, DropHeader(true, std::string(4, '\0'))});  // no files
  seeds.push_back({CF_HDROP, DropHeader(false, std::string(2, '\0'))});
  STGMEDIUM m = {};
  browser::StoreFileDescriptor(&m, L"\x62A5\x544A.txt");
  seeds.push_back({browser::cf_file_descriptor, BlockBytes(m.hGlobal)});
  ReleaseStgMedium(&m);
  // The explicit length keeps the leading zero byte.
  seeds.push_back({browser::cf_file_contents, std::string("\x00\x01\x02file bytes", 13)});
  return seeds;
}

// One random change: bytes overwritten, zeroed or made non-zero (so lists and
// texts lose their terminators), the block cut (anywhere, or just after a
// terminator) or lengthened, or a header number rewritten.
void Mutate(std::string& b, std::mt19937& rng) {
  // pick(0) gives 0, so an empty block never causes a modulo by zero.
  auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
  switch (rng() % 8) {
    case 0:
      if (!b.empty()) b[pick(b.size())] = static_cast<char>(rng());
      break;
    case 1:
      if (!b.empty()) b[pick(b.size())] = '\0';
      break;
    case 2:
      for (char& c : b) {
        if (c == '\0') c = static_cast<char>(1 + rng() % 255);
      }
      break;
    case 3:
      // Cut to any length from 0 up to the full size.
      b.resize(pick(b.size() + 1));
      break;
    case 4:
      // Appends 1 to 64 random bytes.
      for (size_t n = 1 + pick(64); n; --n) b.push_back(static_cast<char>(rng()));
      break;
    case 5: {  // DROPFILES offset and form
      if (b.size() >= sizeof(DROPFILES)) {
        DROPFILES df;
        memcpy(&df, b.data(), sizeof(df));
        // pFiles becomes either any 32-bit value or a value near the block, up to 8 past its end;
        // the form flag may flip.
        if (rng() % 2) df.pFiles = static_cast<DWORD>(rng() % 2 ? rng() : pick(b.size() + 8));
        if (rng() % 2) df.fWide = !df.fWide;
        memcpy(&b[0], &df, sizeof(df));
      }
      break;
    }
    case 7: {  // cut right after a terminator
      // From a random place, cut just after the next zero byte, or one byte later.
      size_t at = b.find('\0', pick(b.size()));
      if (at != std::string::npos) b.resize(at + 1 + (rng() % 2));
      break;
    }
    case 6: {  // a CF_HTML number
      size_t at = b.find(rng() % 2 ? "StartFragment:" : "EndFragment:");
      if (at == std::string::npos) break;
      // find(':', at) lands on the key's own colon, so at now points at its digits.
      at = b.find(':', at) + 1;
      std::string digits = std::to_string(rng() % 2 ? rng() : pick(b.size() + 16));
      if (rng() % 4 == 0) digits = "-" + digits;
      // Replaces up to ten digits, fewer at the block's end, with a random number that may be
      // negative.
      b.replace(at, std::min<size_t>(10, b.size() - at), digits);
      break;
    }
  }
}

// Every reader of drop data, fed mutated blocks that end at an inaccessible
// page: nothing faults, hangs, writes into the block or reads a result larger
// than the block could hold.
TEST(DragDrop, MutatedDropDataIsReadWithinItsBlock) {
  // Fixed so that a failing run repeats; the trace prints it along with the run number.
  const uint32_t kSeed = 20261213;
  std::mt19937 rng(kSeed);
  std::vector<SeedBlock> seeds = SeedBlocks();
  // Runs for three seconds or 100000 runs, whichever comes first.
  ULONGLONG until = GetTickCount64() + 3000;
  int runs = 0;
  for (; runs < 100000 && GetTickCount64() < until; ++runs) {
    const SeedBlock& seed = seeds[rng() % seeds.size()];
    std::string bytes = seed.bytes;
    // One to four changes, on a copy of the seed.
    for (int n = 1 + static_cast<int>(rng() % 4); n; --n) Mutate(bytes, rng);
    SCOPED_TRACE(testing::Message() << "seed " << kSeed << " run " << runs << " format "
                                    << seed.format << " size " << bytes.size());
    GuardedBlock block(bytes);
    ASSERT_TRUE(block.data());
    CefRefPtr<CefDragData> data = CefDragData::Create();
    browser::ReadDataBlock(seed.format, block.data(), block.size(), block.handle(), data);
    // The reader must not write into the block.
    ASSERT_EQ(memcmp(block.data(), bytes.data(), bytes.size()), 0) << "the block was changed";
    EXPECT_LE(data->GetFragmentText().ToWString().size(), bytes.size());
    EXPECT_LE(data->GetLinkURL().ToWString().size(), bytes.size());
    EXPECT_LE(data->GetLinkTitle().ToWString().size(), bytes.size());
    EXPECT_LE(data->GetFragmentHtml().ToWString().size(), bytes.size());
    std::vector<CefString> names;
    data->GetFileNames(names);
    // A loose bound: each listed name takes at least two bytes of the block.
    EXPECT_LE(names.size(), bytes.size() / 2);
    for (const CefString& name : names) EXPECT_LE(name.ToWString().size(), bytes.size());
    if (seed.format == browser::cf_file_descriptor || seed.format == browser::cf_file_contents) {
      // Nothing reads these from another program.
      EXPECT_FALSE(data->IsFragment());
      EXPECT_TRUE(names.empty());
    }
    // Now and then the whole way, from a data object of both the seed and
    // its mutation.
    if (runs % 16 == 0) {
      ForeignData src;
      src.Add(seed.format, bytes);
      src.Add(CF_UNICODETEXT, seed.bytes);
      browser::ReadDataObject(&src);
      EXPECT_EQ(src.refs, 1u);
    }
    // Stops at the first failing run, so its trace is the one reported.
    if (HasFatalFailure() || HasFailure()) break;
  }
  // The time bound must still leave room for a real number of runs.
  EXPECT_GT(runs, 100);
}

// A drop target that notes when it is deleted; one reference for its owner.
class WatchedTarget : public DropTargetWin {
 public:
  // One extra reference for the owner, held in g_owned_target until the timer drops it during the
  // drag.
  WatchedTarget(browser::OsrDragEvents* events, HWND hwnd, bool* deleted)
      : DropTargetWin(events, hwnd), deleted_(deleted) {
    AddRef();
  }
  // Lets the test tell whether the drop target was freed, and when.
  ~WatchedTarget() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

// The owner's reference, dropped by the timer inside the drag.
base::ScopedComPtr<WatchedTarget> g_owned_target;
bool g_target_deleted = false;
// Whether the target was already freed right after the owner let go, while the drag still ran.
bool g_deleted_in_loop = false;
int g_loop_ticks = 0;

// Inside the modal drag: the owner goes away and drops its reference, then
// the button is let go.
void CALLBACK OwnerGoesAway(HWND, UINT, UINT_PTR, DWORD) {
  // The first tick drops the owner's reference and notes whether that freed the target. A later
  // tick clears the keyboard state, letting the button go so the drag drops.
  ++g_loop_ticks;
  if (g_owned_target) {
    g_owned_target.reset();
    g_deleted_in_loop = g_target_deleted;
    return;
  }
  BYTE keys[256] = {};
  SetKeyboardState(keys);
}

// The left button starts held, so the drag keeps running until the timer releases it.
TEST_F(DragWindowTest, DropTargetOutlivesItsOwnerInsideTheDrag) {
  testutil::OtherDropTarget other;
  OverOtherTarget(&other, VK_LBUTTON);

  RecordingEvents events;
  g_target_deleted = false;
  g_deleted_in_loop = false;
  g_loop_ticks = 0;
  WatchedTarget* target = new WatchedTarget(&events, hwnd_, &g_target_deleted);
  g_owned_target.reset(target);
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText(L"x");
  // A thread timer every 30 ms with no window; its callback runs inside StartDragging's modal
  // loop.
  UINT_PTR timer = SetTimer(nullptr, 0, 30, OwnerGoesAway);
  CefBrowserHost::DragOperationsMask done = target->StartDragging(
      nullptr, data, static_cast<CefRenderHandler::DragOperationsMask>(DRAG_OPERATION_COPY), 0, 0);
  KillTimer(nullptr, timer);
  BYTE keys[256] = {};
  SetKeyboardState(keys);
  RevokeDragDrop(hwnd_);
  // At least two ticks means the owner left before the button was let go.
  ASSERT_GE(g_loop_ticks, 2) << "the drag ended before the owner went away";
  EXPECT_FALSE(g_deleted_in_loop) << "deleted while the drag still ran";
  EXPECT_TRUE(g_target_deleted) << "kept after the drag";
  EXPECT_EQ(static_cast<uint32_t>(done), static_cast<uint32_t>(DRAG_OPERATION_COPY));
}

// With step 4, the four bytes are written first. Seeking to 8 succeeds and to 9 fails, a failed
// seek leaves the position where it was, and an unknown whence fails. Grow adds the larger of the
// step and the request: 8 + 4 = 12, then 12 + 20 = 32.
TEST(BytesWriteHandler, GrowsOnceToTwiceTheStepAndSeeksWithinTheBuffer) {
  CefRefPtr<BytesWriteHandler> h = new BytesWriteHandler(4);
  EXPECT_EQ(h->Write("abcd", 1, 4), 4u);
  EXPECT_EQ(h->Tell(), 4);
  EXPECT_EQ(h->Seek(8, SEEK_SET), 0);  // the buffer is now 8 bytes
  EXPECT_EQ(h->Seek(9, SEEK_SET), -1);
  EXPECT_EQ(h->Tell(), 8);
  EXPECT_EQ(h->Seek(-3, SEEK_CUR), 0);
  EXPECT_EQ(h->Tell(), 5);
  EXPECT_EQ(h->Seek(4, SEEK_CUR), -1);
  EXPECT_EQ(h->Seek(-6, SEEK_CUR), -1);
  EXPECT_EQ(h->Seek(2, SEEK_END), 0);
  EXPECT_EQ(h->Tell(), 6);
  EXPECT_EQ(h->Seek(-8, SEEK_END), 0);
  EXPECT_EQ(h->Tell(), 0);
  EXPECT_EQ(h->Seek(9, SEEK_END), -1);
  EXPECT_EQ(h->Seek(0, 7), -1);
  EXPECT_EQ(h->Tell(), 0);
  EXPECT_EQ(h->Flush(), 0);
  EXPECT_FALSE(h->MayBlock());
  EXPECT_EQ(h->Grow(1), 12u);   // at least the step
  EXPECT_EQ(h->Grow(20), 32u);  // or the request
}

// With no growth step nothing is ever allocated to 0 bytes: realloc would
// free the buffer and leave the handler holding it.
TEST(BytesWriteHandler, ZeroStepNeverFreesItsBuffer) {
  // The CRT heap, so HeapValidate can check that the handler's buffer is still a live block of it.
  HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
  for (bool by_write : {false, true}) {
    SCOPED_TRACE(by_write);
    CefRefPtr<BytesWriteHandler> h = new BytesWriteHandler(0);
    if (by_write) {
      EXPECT_EQ(h->Write("", 1, 0), 0u);
    } else {
      EXPECT_EQ(h->Grow(0), 0u);
    }
    // Whatever a zero-sized request left behind, if anything, must still be a valid allocation.
    if (h->GetData()) EXPECT_TRUE(HeapValidate(heap, 0, h->GetData()));
    EXPECT_EQ(h->Write("abcd", 1, 4), 4u);
    ASSERT_TRUE(h->GetData());
    EXPECT_TRUE(HeapValidate(heap, 0, h->GetData()));
    EXPECT_EQ(std::string(static_cast<const char*>(h->GetData()), 4), "abcd");
    EXPECT_EQ(h->GetDataSize(), 4);
  }
}

// Starting from position 4, each offset either overflows when added to the position or the buffer
// end, or lands far outside the buffer; all must fail and leave the position at 4.
TEST(BytesWriteHandler, ExtremeSeeksFailAndKeepThePosition) {
  CefRefPtr<BytesWriteHandler> h = new BytesWriteHandler(8);
  ASSERT_EQ(h->Write("abcd", 1, 4), 4u);
  const struct {
    int64_t offset;
    int whence;
  } cases[] = {
      {INT64_MAX, SEEK_SET},     {INT64_MIN, SEEK_SET},     {INT64_MAX, SEEK_CUR},
      {INT64_MIN, SEEK_CUR},     {INT64_MAX, SEEK_END},     {INT64_MIN, SEEK_END},
      {INT64_MAX - 2, SEEK_CUR}, {INT64_MIN + 4, SEEK_CUR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.whence);
    EXPECT_EQ(h->Seek(c.offset, c.whence), -1);
    EXPECT_EQ(h->Tell(), 4);
  }
  EXPECT_EQ(h->Seek(-4, SEEK_CUR), 0);  // the bounds themselves still work
  EXPECT_EQ(h->Seek(8, SEEK_CUR), 0);
  EXPECT_EQ(h->Seek(-8, SEEK_END), 0);
  EXPECT_EQ(h->Tell(), 0);
}

// Writes 50 chunks of 1000 bytes through a stream writer on the handler, each chunk's first byte
// set to 'a' + i % 26; a short write returns 1.
DWORD WINAPI WriteGrowing(void* param) {
  CefRefPtr<CefStreamWriter> writer =
      CefStreamWriter::CreateForHandler(static_cast<BytesWriteHandler*>(param));
  std::string chunk(1000, 'z');
  for (int i = 0; i < 50; ++i) {
    chunk[0] = static_cast<char>('a' + i % 26);
    if (writer->Write(chunk.data(), 1, chunk.size()) != chunk.size()) return 1;
  }
  return 0;
}

TEST(BytesWriteHandler, WritesThatGrowTheBufferTakeTheLockOnce) {
  // A worker writes, so a write that locked itself out fails the test
  // instead of hanging it.
  CefRefPtr<BytesWriteHandler> h = new BytesWriteHandler(16);
  // The worker does the writes; the test only waits for it.
  base::ScopedHandle t(CreateThread(nullptr, 0, WriteGrowing, h.get(), 0, nullptr));
  ASSERT_TRUE(t);
  DWORD wait = WaitForSingleObject(t.get(), 10000);
  if (wait != WAIT_OBJECT_0) {
    h->AddRef();  // the stuck worker still uses it
    FAIL() << "a growing write never returned";
  }
  // 2 is neither exit code, so a failed read of the code shows.
  DWORD code = 2;
  GetExitCodeThread(t.get(), &code);
  EXPECT_EQ(code, 0u);
  // All 50000 bytes arrived.
  ASSERT_EQ(h->GetDataSize(), 50000);
  const char* p = static_cast<const char*>(h->GetData());
  EXPECT_EQ(p[0], 'a');
  // Chunk 27 starts at byte 27000 and carries 'a' + 27 % 26 = 'b'.
  EXPECT_EQ(p[1000 * 27], 'b');
  // The last byte is filler of the last chunk.
  EXPECT_EQ(p[49999], 'z');
}

}  // namespace
