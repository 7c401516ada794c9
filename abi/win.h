// The Windows API as the plug-in sees it: the real one on Windows, our stand-in elsewhere.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include "platform/winapi.h"
#endif
