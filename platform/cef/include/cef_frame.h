#pragma once

#include "cef_browser.h"
