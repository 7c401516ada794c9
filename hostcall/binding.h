// Binding of host service functions by name, on first use, in the host's executable module.
#pragma once
#include "abi/win.h"

// The host module ("FINALE.EXE", else "FINDEMO.EXE"), looked up once; null when neither is loaded.
HMODULE GetFinaleHandle();

// One host function, bound lazily by its exported name. The lookup is made once for the life
// of the library, also when it finds nothing; without a host module nothing is looked up.
// Constant-initialised, so usable from any call.
template <typename Fn>
class HostFunction {
public:
    explicit constexpr HostFunction(const char* name) : name_(name) {}
    HostFunction(const HostFunction&) = delete;
    HostFunction& operator=(const HostFunction&) = delete;

    Fn Get() {
        if (!guard_) {
            // No host module means no lookup at all: Windows would take a null module for the
            // process's own executable, and bind whatever a program of another name exports.
            HMODULE module = GetFinaleHandle();
            proc_ = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name_))) : nullptr;
            guard_ = true;
        }
        return proc_;
    }

private:
    const char* name_;
    bool guard_ = false;
    Fn proc_ = nullptr;
};
