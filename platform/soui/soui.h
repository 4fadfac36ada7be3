// The whole window kit.
#pragma once

#include "soui/types.h"
#include "soui/render.h"
#include "soui/object.h"
#include "soui/events.h"
#include "soui/skin.h"
#include "soui/window.h"
#include "soui/host_wnd.h"
#include "soui/res_provider.h"
#include "soui/msg_loop.h"
#include "soui/notify_center.h"
#include "soui/log.h"
#include "soui/app.h"
