// Shared by the tests of the webview control: a working folder of the
// test's own, OLE, the runtime through the program's main context, the
// window kit's application with the control's class, and a host window of
// type Host over an empty layout at the far right of the screen, away from
// other test programs' windows.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "base/scoped_handle.h"
#include "browser_env.h"
#include "cef_webview.h"

namespace webtest {

template <class Host>
class ControlTest : public ::testing::Test {
 protected:
  // app_name names the kit's application.
  explicit ControlTest(const wchar_t* app_name) : app_name_(app_name) {}

  void SetUp() override {
    ole_.emplace();
    ASSERT_TRUE(ole_->succeeded());
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    old_cwd_ = cwd;
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.path().c_str()));
    context_.reset(new browser::MainContextImpl());
    ASSERT_TRUE(
        context_->Initialize(CefMainArgs(GetModuleHandleW(nullptr)), new TestApp(), nullptr));
    factory_.Attach(new SOUI::SRenderFactory_GDI);
    app_ = new SOUI::SApplication(factory_, GetModuleHandleW(nullptr), app_name_);
    app_->RegisterWindowClass<SOUI::SCefWebView>();
    host_.reset(new Host());
    ASSERT_TRUE(
        host_->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOPMOST, 1060, 40, 420, 380));
  }

  void TearDown() override {
    if (host_) {
      host_->DestroyWindow();
      host_.reset();
    }
    if (context_) {
      PumpUntil([&] { return context_->GetBrowserCount() == 0; }, 5000);
      context_->Shutdown();
      context_.reset();
      RuntimeEnded();
    }
    delete app_;
    app_ = nullptr;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    if (!old_cwd_.empty()) SetCurrentDirectoryW(old_cwd_.c_str());
    ole_.reset();
  }

  // Runs as soon as the runtime has shut down, before the kit's application
  // goes.
  virtual void RuntimeEnded() {}

  // A control of the registered class |name| made from its layout element
  // |xml| in the host's root, laid out; the root holds it.
  SOUI::SWindow* AddControl(const std::wstring& xml, const wchar_t* name) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    SOUI::SWindow* root = host_->GetRoot();
    SOUI::CAutoRefPtr<SOUI::SWindow> w;
    w.Attach(app_->CreateWindowByName(name));
    root->InsertChild(w);
    w->InitFromXml(doc.first_child());
    root->UpdateChildrenPosition();
    return w.get();
  }

  testutil::TempDir dir_;
  std::optional<base::ScopedOleInitializer> ole_;
  std::wstring old_cwd_;
  std::unique_ptr<browser::MainContextImpl> context_;
  SOUI::CAutoRefPtr<SOUI::IRenderFactory> factory_;
  SOUI::SApplication* app_ = nullptr;
  std::unique_ptr<Host> host_;

 private:
  const wchar_t* app_name_;
};

}  // namespace webtest
