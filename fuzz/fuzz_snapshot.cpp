// The snapshot reader over any text. A snapshot that reads is written again, and that text must
// read back to the same snapshot; one that does not read must leave the document as it was.
#include "fuzz/fuzz_support.h"
#include "host/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Host& h = fuzz::FreshHost();
    host::Builder(h.Current()).Staves({1}).Measures(1).Rest({1, 1, 0}, 0, 1024);
    const std::string json(reinterpret_cast<const char*>(data), size);
    const std::string before = host::WriteSnapshot(h, h.Current());
    std::string error;
    if (!host::ReadSnapshot(json, h, h.Current(), &error)) {
        fuzz::Require(!error.empty());
        fuzz::Require(host::WriteSnapshot(h, h.Current()) == before);
        return 0;
    }
    const std::string written = host::WriteSnapshot(h, h.Current());
    host::Host& again = host::ResetHost();
    fuzz::Require(host::ReadSnapshot(written, again, again.Current(), &error));
    fuzz::Require(host::WriteSnapshot(again, again.Current()) == written);
    return 0;
}
