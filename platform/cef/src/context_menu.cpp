// Context menus of windowless browsers: a right click builds the default
// menu, the client's context-menu handler may edit it, and a menu with items
// left would be shown (an attached page observer hears of it).
#include <utility>
#include <vector>

#include "browser_internal.h"
#include "cef_context_menu_handler.h"

namespace cef_internal {
namespace {

class MenuModelImpl : public CefMenuModel {
 public:
  bool Clear() override {
    items_.clear();
    return true;
  }
  int GetCount() override { return static_cast<int>(items_.size()); }
  bool AddItem(int command_id, const CefString& label) override {
    items_.emplace_back(command_id, label);
    return true;
  }
  bool AddSeparator() override {
    items_.emplace_back(-1, CefString());
    return true;
  }
  CefString GetLabelAt(int index) override {
    return index >= 0 && index < GetCount() ? items_[index].second : CefString();
  }

 private:
  std::vector<std::pair<int, CefString>> items_;
  IMPLEMENT_REFCOUNTING(MenuModelImpl);
};

class ContextMenuParamsImpl : public CefContextMenuParams {
 public:
  ContextMenuParamsImpl(int x, int y) : x_(x), y_(y) {}
  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }
  CefString GetLinkUrl() override { return CefString(); }

 private:
  int x_, y_;
  IMPLEMENT_REFCOUNTING(ContextMenuParamsImpl);
};

// Chromium's command ids for the page menu's navigation items.
const int kMenuIdBack = 100;
const int kMenuIdForward = 101;
const int kMenuIdReload = 102;
const int kMenuIdViewSource = 132;

}  // namespace

void RightClick(CefRefPtr<BrowserImpl> browser, const CefMouseEvent& event) {
  if (browser->IsClosing() || !browser->page()) return;
  CefRefPtr<MenuModelImpl> model = new MenuModelImpl();
  model->AddItem(kMenuIdBack, "Back");
  model->AddItem(kMenuIdForward, "Forward");
  model->AddItem(kMenuIdReload, "Reload");
  model->AddSeparator();
  model->AddItem(kMenuIdViewSource, "View page source");
  CefRefPtr<CefClient> client = browser->Client();
  CefRefPtr<CefContextMenuHandler> handler = client ? client->GetContextMenuHandler() : nullptr;
  if (handler) {
    handler->OnBeforeContextMenu(browser.get(), browser->GetMainFrame(),
                                 new ContextMenuParamsImpl(event.x, event.y), model.get());
  }
  if (browser->IsClosing() || !browser->page()) return;
  // An emptied menu is not shown at all.
  PageObserver* observer = CurrentPageObserver();
  if (model->GetCount() > 0 && observer)
    observer->ContextMenuShown(browser.get(), model->GetCount());
}

}  // namespace cef_internal
