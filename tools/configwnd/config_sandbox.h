// The settings controller and the hosts editor on files under one folder,
// for the configuration window outside the program (quorvale_configwnd
// -sandbox, the window's benchmark): ROOT\config.ini, ROOT\appdata\ for the
// game's files, ROOT\etc\hosts, and ReShade where the given folders say.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/file_util.h"
#include "optimize/hosts_mgr.h"
#include "optimize/optimize_mgr.h"
#include "optimize/reshade_effect_table.h"

namespace configwnd {

struct Sandbox {
  // |root_folder| ends with a backslash. Makes the folders and builds the
  // ReShade table; the managers come with Open, once the caller's own files
  // are in place. A folder that can't be made shows when its files fail.
  Sandbox(std::wstring root_folder, const ReshadeFolders& reshade)
      : root(std::move(root_folder)), folders(reshade), table(folders.presetFile) {
    base::CreateDirectoryTree(root + L"etc\\");
    base::CreateDirectoryTree(root + L"appdata\\");
    base::CreateDirectoryTree(folders.game);
    BuildReshadeEffectTable(table, folders);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Makes the controller and the hosts editor. |place| brings what the
  // sandbox has no say in (where the host-proxy list comes from); its paths
  // are replaced by the sandbox's.
  void Open(quorvale::SOptimizeMgrPlace place = {}) {
    place.config_path = root + L"config.ini";
    place.game_appdata_folder = root + L"appdata\\";
    place.reshade_table = &table;
    optimize = std::make_unique<quorvale::SOptimizeMgr>(place);
    hosts = std::make_unique<quorvale::SHostsMgr>(root + L"etc\\");
  }

  std::wstring root;
  ReshadeFolders folders;
  ReshadeEffectTable table;
  std::unique_ptr<quorvale::SOptimizeMgr> optimize;
  std::unique_ptr<quorvale::SHostsMgr> hosts;
};

}  // namespace configwnd
