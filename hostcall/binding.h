// Binding of host service functions by name, on first use, in the host's executable module.
#pragma once
#include "hostcall/win.h"

// The host module ("FINALE.EXE", else "FINDEMO.EXE"), looked up once; null when neither is loaded.
HMODULE GetFinaleHandle();

// One host function, bound lazily by its exported name. The lookup is made once for the life
// of the library, also when it finds nothing. Constant-initialised, so usable from any call.
template <typename Fn>
class HostFunction {
public:
    explicit constexpr HostFunction(const char* name) : name_(name) {}
    HostFunction(const HostFunction&) = delete;
    HostFunction& operator=(const HostFunction&) = delete;

    Fn Get() {
        if (!guard_) {
            proc_ = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetFinaleHandle(), name_)));
            guard_ = true;
        }
        return proc_;
    }

private:
    const char* name_;
    bool guard_ = false;
    Fn proc_ = nullptr;
};
