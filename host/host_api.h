// What the substitute host shares with the plug-in: the Windows calling convention and the
// record layouts. Nothing else of the plug-in is visible here.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include "platform/winapi.h"
#endif
#include "hostcall/frame_records.h"
#include "hostcall/region_records.h"
