// Stand-in for the few Windows API functions the plug-in uses, for non-Windows builds.
// Signatures follow the Windows ones; WINAPI is stdcall as on 32-bit Windows.
#pragma once
#include <cstdint>

#define WINAPI __attribute__((stdcall))
#define CALLBACK WINAPI

typedef int BOOL;
typedef unsigned int UINT;
typedef unsigned long DWORD;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HWND__* HWND;
typedef int(WINAPI* FARPROC)();

#define MB_OK 0x00000000u
#define MB_YESNO 0x00000004u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define IDYES 6
#define IDNO 7

extern "C" {
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
HWND WINAPI GetActiveWindow(void);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL WINAPI MessageBeep(UINT type);
}
