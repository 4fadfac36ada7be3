// SApplication: the kit's process-wide object: class registry, resources,
// named ids, UI definition (font, values, styles), message loop.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "base/scoped_handle.h"
#include "pugixml.hpp"
#include "soui/log.h"
#include "soui/msg_loop.h"
#include "soui/object.h"
#include "soui/res_provider.h"
#include "soui/skin.h"
#include "soui/window.h"

namespace SOUI {

class SApplication;

// One row of the named-id table.
struct SNamedValue {
  wchar_t strName[52];
  int value;
};

// Registers the kit's own window and skin classes. Counted; the application
// takes the reference it is given.
class SObjectDefaultRegister : public TObjRefImpl<IObjRef> {
 public:
  virtual void RegisterWindows(SApplication* app);
  virtual void RegisterSkins(SApplication* app);
};

// The controls of platform/soui/controls register themselves here.
void RegisterKitControls(SApplication* app);

class SApplication {
 public:
  // reg: null for the kit's default registry. The render factory gets a
  // reference; the registry's reference passes to the application.
  SApplication(IRenderFactory* renderFactory, HINSTANCE inst, LPCWSTR appName = L"soui",
               SObjectDefaultRegister* reg = nullptr);
  ~SApplication();
  SApplication(const SApplication&) = delete;
  SApplication& operator=(const SApplication&) = delete;

  static SApplication* getSingletonPtr();
  static SApplication& getSingleton() { return *getSingletonPtr(); }

  HINSTANCE GetInstance() const { return inst_; }
  LPCWSTR GetAppName() const { return appName_.c_str(); }
  // The program's folder, without a trailing backslash.
  SStringW GetAppDir() const { return appDir_; }
  IRenderFactory* GetRenderFactory() const { return renderFactory_; }

  // --- class registry ---
  // False when the name is taken and replace is false.
  bool RegisterObjFactory(const IObjectFactory& factory, bool replace = false);
  template <class T>
  bool RegisterWindowClass(bool replace = false) {
    return RegisterObjFactory(TplSObjectFactory<T>(), replace);
  }
  template <class T>
  bool RegisterSkinClass(bool replace = false) {
    return RegisterObjFactory(TplSObjectFactory<T>(), replace);
  }
  bool UnregisterObjFactory(LPCWSTR name, int type);
  bool HasObjFactory(LPCWSTR name, int type) const;
  // New object (one reference) of a registered class; null when unknown.
  SWindow* CreateWindowByName(LPCWSTR name) const;
  ISkinObj* CreateSkinByName(LPCWSTR name) const;
  SStringW GetBaseClassName(LPCWSTR name, int type) const;

  // --- log ---
  void SetLogManager(ILog4zManager* mgr);
  ILog4zManager* GetLogManager() const { return logMgr_; }

  // --- resources ---
  // The kit's system resources: the skin list "XML:SYS_XML_SKIN" when the
  // provider has it. Returns the number of skins loaded.
  UINT LoadSystemNamedResource(IResProvider* provider);
  // Adds a provider (searched before those added earlier) and, when uidef is
  // given, reads the UI definition from it ("uidef:xml_init"). False when
  // that definition can't be read; the provider stays added.
  bool AddResProvider(IResProvider* provider, LPCWSTR uidef = L"uidef:xml_init");
  void RemoveResProvider(IResProvider* provider);
  bool GetRawBuffer(LPCWSTR type, LPCWSTR name, std::string* out) const;
  bool GetRawBuffer(const SStringW& resId, std::string* out) const;  // "TYPE:NAME"
  // Parses a resource with pugixml's default options; false when missing or
  // malformed.
  bool LoadXmlDocument(pugi::xml_document& doc, LPCWSTR name, LPCWSTR type) const;
  bool LoadXmlDocument(pugi::xml_document& doc, const SStringW& resId) const;
  // Decodes an image resource ("PNG:NAME"); the caller owns the one
  // reference; null when absent or not an image.
  IBitmap* LoadImage(const SStringW& resId) const;
  // "ICON_LOGO:32" or "ICON:ICON_LOGO" (size given apart).
  HICON LoadIcon(const SStringW& resId, int size = 0) const;

  // --- named ids ---
  void InitXmlNamedID(const SNamedValue* values, int count, BOOL sorted);
  // 0 when the name isn't in the table.
  int GetNamedID(LPCWSTR name) const;

  // --- UI definition ---
  bool LoadUIDef(const SStringW& uidefId);
  const LOGFONTW& GetDefaultFont() const { return defFont_; }
  // A font from a descriptor over the default font; cached.
  IFont* GetFont(const SStringW& desc);
  SStringW GetString(const SStringW& name) const;
  bool GetColor(const SStringW& name, COLORREF* out) const;
  // A named skin (values:skin or system); null when absent.
  ISkinObj* GetSkin(const SStringW& name) const;
  void AddSkin(ISkinObj* skin);
  // Attributes of a style ("class" attribute); null when absent.
  const std::vector<std::pair<SStringW, SStringW>>* GetStyle(const SStringW& name) const;
  // Reads <skin> children (imglist, imgframe...) into the pool; the count.
  int LoadSkins(pugi::xml_node skins);
  // Starts decoding the images of the named skins, in order, on a thread of
  // its own, so that they are ready (or under way) when first drawn. Names
  // that aren't skins with an image still to decode are passed over.
  void PrefetchSkinImages(const std::vector<SStringW>& names);

  // --- message loop ---
  // Refused (false) while the loop runs; otherwise the old factory destroys
  // the current loop and the new one makes the next.
  bool SetMsgLoopFactory(IMsgLoopFactory* factory);
  SMessageLoop* GetMsgLoop() const { return msgLoop_; }
  // Runs the loop; when it ends and hMainWnd still exists, destroys it.
  // Returns the quit code.
  int Run(HWND hMainWnd);

 private:
  HINSTANCE inst_;
  SStringW appName_;
  SStringW appDir_;
  CAutoRefPtr<IRenderFactory> renderFactory_;
  CAutoRefPtr<ILog4zManager> logMgr_;
  std::map<std::pair<SStringW, int>, std::unique_ptr<IObjectFactory>> factories_;
  std::vector<CAutoRefPtr<IResProvider>> providers_;  // last added first
  std::vector<SNamedValue> namedIds_;
  LOGFONTW defFont_;
  std::map<SStringW, CAutoRefPtr<IFont>> fonts_;
  std::map<SStringW, SStringW> strings_;
  std::map<SStringW, COLORREF> colors_;
  std::map<SStringW, CAutoRefPtr<ISkinObj>> skins_;
  std::map<SStringW, std::vector<std::pair<SStringW, SStringW>>> styles_;
  CAutoRefPtr<IMsgLoopFactory> msgLoopFactory_;
  SMessageLoop* msgLoop_ = nullptr;
  std::vector<base::ScopedHandle> prefetch_;  // running or unjoined threads; joined on destruction
};

}  // namespace SOUI
