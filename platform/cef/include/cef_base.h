#pragma once

#include "internal/cef_ptr.h"
#include "internal/cef_string.h"
#include "internal/cef_types.h"
