#pragma once

#include "cef_task.h"
