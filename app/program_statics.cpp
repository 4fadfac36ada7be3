#include "app/program_statics.h"

#include "app/named_ids.h"
#include "base/cmdline.h"
#include "optimize/config_mgr.h"
#include "optimize/hosts_mgr.h"
#include "optimize/optimize_mgr.h"

namespace quorvale {

void BuildProgramStatics() {
  SOptimizeMgr::Instance();
  SHostsMgr::Instance();
  SConfigMgr::Instance();
  InitResourceNameTables();
  base::GetCommandLineObject();
}

}  // namespace quorvale
