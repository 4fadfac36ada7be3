// The application object: class registry, resources, UI definition, loop.
#include "soui/app.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <memory>
#include <utility>

#include "base/file_util.h"
#include "soui/host_wnd.h"

namespace SOUI {

namespace {

SApplication* g_app = nullptr;

bool IsDigits(const SStringW& s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

bool NamedLess(const SNamedValue& a, const SNamedValue& b) {
  return wcscmp(a.strName, b.strName) < 0;
}

}  // namespace

void SObjectDefaultRegister::RegisterWindows(SApplication* app) {
  app->RegisterWindowClass<SWindow>();
  app->RegisterWindowClass<SCaption>();
  RegisterKitControls(app);
}

void SObjectDefaultRegister::RegisterSkins(SApplication* app) {
  app->RegisterSkinClass<SSkinImgList>();
  app->RegisterSkinClass<SSkinImgFrame>();
  app->RegisterSkinClass<SSkinColorRect>();
}

SApplication::SApplication(IRenderFactory* renderFactory, HINSTANCE inst, LPCWSTR appName,
                           SObjectDefaultRegister* reg)
    : inst_(inst), appName_(appName), renderFactory_(renderFactory) {
  g_app = this;
  // The kit names its folder without the closing backslash.
  appDir_ = base::GetModuleDirectory();
  if (!appDir_.empty()) appDir_.pop_back();

  memset(&defFont_, 0, sizeof(defFont_));
  defFont_.lfHeight = -12;
  defFont_.lfWeight = FW_NORMAL;
  defFont_.lfCharSet = DEFAULT_CHARSET;
  defFont_.lfQuality = ANTIALIASED_QUALITY;
  wcscpy(defFont_.lfFaceName, L"Tahoma");

  CAutoRefPtr<SObjectDefaultRegister> r;
  if (reg) {
    r.Attach(reg);
  } else {
    r.Attach(new SObjectDefaultRegister);
  }
  r->RegisterWindows(this);
  r->RegisterSkins(this);

  msgLoopFactory_.Attach(new SDefaultMsgLoopFactory);
  msgLoop_ = msgLoopFactory_->CreateMsgLoop();
  SNativeWnd::RegisterClass(inst ? inst : GetModuleHandleW(nullptr));
}

SApplication::~SApplication() {
  for (const base::ScopedHandle& t : prefetch_) WaitForSingleObject(t.get(), INFINITE);
  prefetch_.clear();
  if (msgLoopFactory_) msgLoopFactory_->DestroyMsgLoop(msgLoop_);
  msgLoop_ = nullptr;
  skins_.clear();
  fonts_.clear();
  providers_.clear();
  if (logMgr_ && SOUI::GetLogManager() == logMgr_.get()) SOUI::SetLogManager(nullptr);
  logMgr_ = nullptr;
  if (g_app == this) g_app = nullptr;
}

SApplication* SApplication::getSingletonPtr() { return g_app; }

// --- class registry ---

bool SApplication::RegisterObjFactory(const IObjectFactory& factory, bool replace) {
  SObjectInfo info = factory.GetObjectInfo();
  auto key = std::make_pair(info.name, info.type);
  auto it = factories_.find(key);
  if (it != factories_.end() && !replace) return false;
  factories_[key].reset(factory.Clone());
  return true;
}

bool SApplication::UnregisterObjFactory(LPCWSTR name, int type) {
  SStringW n(name);
  n.MakeLower();
  return factories_.erase(std::make_pair(n, type)) > 0;
}

bool SApplication::HasObjFactory(LPCWSTR name, int type) const {
  SStringW n(name);
  n.MakeLower();
  return factories_.count(std::make_pair(n, type)) > 0;
}

SWindow* SApplication::CreateWindowByName(LPCWSTR name) const {
  SStringW n(name);
  n.MakeLower();
  auto it = factories_.find(std::make_pair(n, static_cast<int>(Window)));
  if (it == factories_.end()) return nullptr;
  IObject* obj = it->second->NewObject();
  SWindow* w = dynamic_cast<SWindow*>(obj);
  if (!w) delete obj;
  return w;
}

ISkinObj* SApplication::CreateSkinByName(LPCWSTR name) const {
  SStringW n(name);
  n.MakeLower();
  auto it = factories_.find(std::make_pair(n, static_cast<int>(Skin)));
  if (it == factories_.end()) return nullptr;
  IObject* obj = it->second->NewObject();
  ISkinObj* s = dynamic_cast<ISkinObj*>(obj);
  if (!s) delete obj;
  return s;
}

SStringW SApplication::GetBaseClassName(LPCWSTR name, int type) const {
  SStringW n(name);
  n.MakeLower();
  auto it = factories_.find(std::make_pair(n, type));
  return it == factories_.end() ? SStringW() : SStringW(it->second->BaseClassName());
}

// --- log ---

void SApplication::SetLogManager(ILog4zManager* mgr) {
  logMgr_ = mgr;
  SOUI::SetLogManager(mgr);
}

// --- resources ---

UINT SApplication::LoadSystemNamedResource(IResProvider* provider) {
  if (!provider) return 0;
  // The system skins name images of the same provider: search it meanwhile.
  providers_.insert(providers_.begin(), CAutoRefPtr<IResProvider>(provider));
  UINT count = 0;
  std::string buf;
  if (provider->GetRawBuffer(L"XML", L"SYS_XML_SKIN", &buf)) {
    pugi::xml_document doc;
    if (doc.load_buffer(buf.data(), buf.size(), pugi::parse_default, pugi::encoding_auto))
      count = static_cast<UINT>(LoadSkins(doc.document_element()));
  }
  providers_.erase(providers_.begin());
  return count;
}

bool SApplication::AddResProvider(IResProvider* provider, LPCWSTR uidef) {
  if (!provider) return false;
  providers_.insert(providers_.begin(), CAutoRefPtr<IResProvider>(provider));
  return !uidef || !*uidef || LoadUIDef(uidef);
}

void SApplication::RemoveResProvider(IResProvider* provider) {
  providers_.erase(std::remove_if(providers_.begin(), providers_.end(),
                                  [provider](const CAutoRefPtr<IResProvider>& p) {
                                    return p.get() == provider;
                                  }),
                   providers_.end());
}

bool SApplication::GetRawBuffer(LPCWSTR type, LPCWSTR name, std::string* out) const {
  for (const auto& p : providers_)
    if (p->GetRawBuffer(type, name, out)) return true;
  return false;
}

bool SApplication::GetRawBuffer(const SStringW& resId, std::string* out) const {
  SStringW type, name;
  if (!SplitResId(resId, &type, &name)) return false;
  return GetRawBuffer(type, name, out);
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, LPCWSTR name, LPCWSTR type) const {
  std::string buf;
  if (!GetRawBuffer(type, name, &buf)) return false;
  return doc.load_buffer(buf.data(), buf.size(), pugi::parse_default, pugi::encoding_auto);
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const SStringW& resId) const {
  SStringW type, name;
  if (!SplitResId(resId, &type, &name)) return false;
  return LoadXmlDocument(doc, name, type);
}

IBitmap* SApplication::LoadImage(const SStringW& resId) const {
  std::string buf;
  if (!renderFactory_ || !GetRawBuffer(resId, &buf)) return nullptr;
  return DecodeBitmap(renderFactory_, buf.data(), buf.size());
}

HICON SApplication::LoadIcon(const SStringW& resId, int size) const {
  SStringW left, right, name = resId;
  if (SplitResId(resId, &left, &right)) {
    if (IsDigits(right)) {
      name = left;
      size = right.ToInt();
    } else {
      name = right;
    }
  }
  for (const auto& p : providers_)
    if (HICON icon = p->LoadIcon(name, size, size)) return icon;
  return nullptr;
}

// --- named ids ---

void SApplication::InitXmlNamedID(const SNamedValue* values, int count, BOOL sorted) {
  namedIds_.assign(values, values + (count > 0 ? count : 0));
  if (!sorted) std::sort(namedIds_.begin(), namedIds_.end(), NamedLess);
}

int SApplication::GetNamedID(LPCWSTR name) const {
  if (!name || !*name || namedIds_.empty()) return 0;
  SNamedValue key = {};
  wcsncpy(key.strName, name, 51);
  if (wcslen(name) > 51) return 0;
  auto it = std::lower_bound(namedIds_.begin(), namedIds_.end(), key, NamedLess);
  if (it == namedIds_.end() || wcscmp(it->strName, name) != 0) return 0;
  return it->value;
}

// --- UI definition ---

namespace {

// Runs f on each element of a values node: its "src" document's entries
// first, then its own children.
template <class F>
void ForEachValue(const SApplication* app, pugi::xml_node node, F f) {
  if (pugi::xml_attribute src = node.attribute(L"src")) {
    pugi::xml_document doc;
    if (app->LoadXmlDocument(doc, SStringW(src.value()))) {
      for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) f(c);
    }
  }
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) f(c);
}

SStringW ValueOf(pugi::xml_node n) {
  if (pugi::xml_attribute v = n.attribute(L"value")) return SStringW(v.value());
  return SStringW(n.text().get());
}

}  // namespace

bool SApplication::LoadUIDef(const SStringW& uidefId) {
  pugi::xml_document doc;
  if (!LoadXmlDocument(doc, uidefId)) return false;
  pugi::xml_node root = doc.document_element();
  if (pugi::xml_node font = root.child(L"font")) {
    if (pugi::xml_attribute face = font.attribute(L"face")) {
      wcsncpy(defFont_.lfFaceName, face.value(), LF_FACESIZE - 1);
      defFont_.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    if (pugi::xml_attribute size = font.attribute(L"size")) defFont_.lfHeight = -size.as_int();
    fonts_.clear();
  }
  for (pugi::xml_node n = root.child(L"string"); n; n = n.next_sibling(L"string")) {
    ForEachValue(this, n, [this](pugi::xml_node c) { strings_[SStringW(c.name())] = ValueOf(c); });
  }
  for (pugi::xml_node n = root.child(L"color"); n; n = n.next_sibling(L"color")) {
    ForEachValue(this, n, [this](pugi::xml_node c) {
      COLORREF cr;
      if (ParseColor(ValueOf(c), &cr)) colors_[SStringW(c.name())] = cr;
    });
  }
  for (pugi::xml_node n = root.child(L"skin"); n; n = n.next_sibling(L"skin")) {
    if (pugi::xml_attribute src = n.attribute(L"src")) {
      pugi::xml_document skinDoc;
      if (LoadXmlDocument(skinDoc, SStringW(src.value()))) LoadSkins(skinDoc.document_element());
    }
    LoadSkins(n);
  }
  for (pugi::xml_node n = root.child(L"style"); n; n = n.next_sibling(L"style")) {
    ForEachValue(this, n, [this](pugi::xml_node c) {
      SStringW name = c.attribute(L"name").value();
      if (name.empty()) return;
      auto& attrs = styles_[name];
      attrs.clear();
      for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
        if (wcscmp(a.name(), L"name") == 0) continue;
        attrs.push_back({SStringW(a.name()), SStringW(a.value())});
      }
    });
  }
  return true;
}

IFont* SApplication::GetFont(const SStringW& desc) {
  auto it = fonts_.find(desc);
  if (it != fonts_.end()) return it->second;
  LOGFONTW lf;
  ParseFontDesc(desc, defFont_, &lf);
  CAutoRefPtr<IFont> font;
  if (!renderFactory_ || !renderFactory_->CreateFont(&font, lf)) return nullptr;
  fonts_[desc] = font;
  return font;
}

SStringW SApplication::GetString(const SStringW& name) const {
  auto it = strings_.find(name);
  return it == strings_.end() ? SStringW() : it->second;
}

bool SApplication::GetColor(const SStringW& name, COLORREF* out) const {
  auto it = colors_.find(name);
  if (it == colors_.end()) return false;
  *out = it->second;
  return true;
}

ISkinObj* SApplication::GetSkin(const SStringW& name) const {
  auto it = skins_.find(name);
  return it == skins_.end() ? nullptr : it->second.get();
}

void SApplication::AddSkin(ISkinObj* skin) {
  if (skin && skin->GetSkinName() && *skin->GetSkinName()) skins_[skin->GetSkinName()] = skin;
}

const std::vector<std::pair<SStringW, SStringW>>* SApplication::GetStyle(
    const SStringW& name) const {
  auto it = styles_.find(name);
  return it == styles_.end() ? nullptr : &it->second;
}

int SApplication::LoadSkins(pugi::xml_node skins) {
  int count = 0;
  for (pugi::xml_node n = skins.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    ISkinObj* skin = CreateSkinByName(n.name());
    if (!skin) continue;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
      skin->SetAttribute(a.name(), a.value(), TRUE);
    if (skin->GetSkinName() && *skin->GetSkinName()) {
      AddSkin(skin);
      ++count;
    }
    skin->Release();
  }
  return count;
}

namespace {

DWORD WINAPI PrefetchProc(void* param) {
  std::unique_ptr<std::vector<std::function<void()>>> tasks(
      static_cast<std::vector<std::function<void()>>*>(param));
  base::ScopedComInitializer com(COINIT_MULTITHREADED);
  for (const auto& task : *tasks) task();
  return 0;
}

}  // namespace

void SApplication::PrefetchSkinImages(const std::vector<SStringW>& names) {
  std::vector<std::function<void()>> tasks;
  for (const SStringW& name : names) {
    SSkinImgList* list = dynamic_cast<SSkinImgList*>(GetSkin(name));
    if (!list) continue;
    if (std::function<void()> task = list->ImageDecodeTask()) tasks.push_back(std::move(task));
  }
  if (tasks.empty()) return;
  // Threads that have finished are let go here.
  prefetch_.erase(std::remove_if(prefetch_.begin(), prefetch_.end(),
                                 [](const base::ScopedHandle& t) {
                                   return WaitForSingleObject(t.get(), 0) == WAIT_OBJECT_0;
                                 }),
                  prefetch_.end());
  auto* work = new std::vector<std::function<void()>>(std::move(tasks));
  base::ScopedHandle thread(CreateThread(nullptr, 0, PrefetchProc, work, 0, nullptr));
  if (!thread) {
    delete work;  // decoded on first use instead
    return;
  }
  prefetch_.push_back(std::move(thread));
}

// --- message loop ---

bool SApplication::SetMsgLoopFactory(IMsgLoopFactory* factory) {
  if (!factory) return false;
  if (msgLoop_ && msgLoop_->IsRunning()) return false;
  if (msgLoopFactory_) msgLoopFactory_->DestroyMsgLoop(msgLoop_);
  msgLoop_ = nullptr;
  msgLoopFactory_ = factory;
  msgLoop_ = msgLoopFactory_->CreateMsgLoop();
  return true;
}

int SApplication::Run(HWND hMainWnd) {
  if (!msgLoop_) return -1;
  int code = msgLoop_->Run();
  if (hMainWnd && ::IsWindow(hMainWnd)) ::DestroyWindow(hMainWnd);
  return code;
}

}  // namespace SOUI
