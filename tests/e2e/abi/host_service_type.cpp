// A host implementation of a service, with the type its row gives (FX_RIGHT) or another one.
// The wrong one must not compile: the host's declarations are made from the service table.
#include "host/services.h"

#ifdef FX_RIGHT
extern "C" int16_t WINAPI host_FX_GetMaxLayers(uint32_t) { return 4; }
#else
extern "C" uint16_t WINAPI host_FX_GetMaxLayers(uint32_t) { return 4; }  // the row says int16_t
#endif
