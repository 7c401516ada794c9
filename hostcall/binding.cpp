/*
 * Caches the module search behind a flag, so a null result is remembered too.
 */
#include "hostcall/binding.h"

HMODULE GetFinaleHandle() {
    static bool guard = false;
    static HMODULE hFinale = nullptr;
    if (!guard) {
        hFinale = GetModuleHandleA("FINALE.EXE");
        if (!hFinale) hFinale = GetModuleHandleA("FINDEMO.EXE");
        guard = true;
    }
    return hFinale;
}
