/*
 * Opens the program's settings store as one shared instance on "config.ini" in the program's
 * folder, or on a given path for tests; Exists checks that file on disk.
 */
#include "optimize/config_mgr.h"

#include <utility>

#include "base/file_util.h"

namespace quorvale {

SConfigMgr* SConfigMgr::Instance() {
  static SConfigMgr instance;
  return &instance;
}

SConfigMgr::SConfigMgr() : SConfigMgr(DefaultPath()) {}

SConfigMgr::SConfigMgr(std::wstring path) : base::CLocalConfigMgr(std::move(path)) {}

SConfigMgr::~SConfigMgr() = default;

std::wstring SConfigMgr::DefaultPath() { return base::GetModuleDirectory() + kConfigFileName; }

bool SConfigMgr::Exists() const { return base::FindFileExists(GetPath()); }

}  // namespace quorvale
