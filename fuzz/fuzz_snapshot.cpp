// The snapshot reader over any text. A snapshot that reads is written again, and that text must
// read back to the same snapshot; one that does not read must leave the document as it was.
#include <algorithm>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "host/snapshot.h"

namespace {

void Build(host::Host& h) { host::Builder(h.Current()).Staves({1}).Measures(1).Rest({1, 1, 0}, 0, 1024); }

bool SameFrames(const std::map<host::FrameId, host::Frame>& a, const std::map<host::FrameId, host::Frame>& b) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        const host::Frame& f = x->second;
        const host::Frame& g = y->second;
        if (!(x->first == y->first) || f.entries.size() != g.entries.size() || f.tuplets.size() != g.tuplets.size())
            return false;
        if (!f.entries.empty() && std::memcmp(f.entries.data(), g.entries.data(), f.entries.size() * sizeof(EXENTRY)))
            return false;
        if (!f.tuplets.empty() &&
            std::memcmp(f.tuplets.data(), g.tuplets.data(), f.tuplets.size() * sizeof(FRAMETUPLET)))
            return false;
    }
    return true;
}

// The document and view state field by field: cheaper than writing both out, which a refused
// input (nearly every one) would need.
bool SameAsBuilt(const host::Host& h, const host::Host& built) {
    const host::Document& d = const_cast<host::Host&>(h).Current();
    const host::Document& e = const_cast<host::Host&>(built).Current();
    return h.maxLayers == built.maxLayers && h.shownLayers == built.shownLayers && d.number == e.number &&
           d.path == e.path && d.globalList == e.globalList && d.instLists == e.instLists &&
           d.measures.size() == e.measures.size() &&
           std::equal(d.measures.begin(), d.measures.end(), e.measures.begin(),
                      [](const host::Measure& a, const host::Measure& b) { return a.duration == b.duration; }) &&
           d.records == e.records && d.nextEntryNumber == e.nextEntryNumber &&
           std::memcmp(&d.selection, &e.selection, sizeof d.selection) == 0 && SameFrames(d.frames, e.frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::Host* built = [] {
        auto* h = new host::Host;
        Build(*h);
        return h;
    }();
    host::Host& h = fuzz::FreshHost();
    Build(h);
    const std::string json(reinterpret_cast<const char*>(data), size);
    if (host::Done read = host::ReadSnapshot(json, h, h.Current()); !read) {
        fuzz::Require(!read.error().empty());
        fuzz::Require(SameAsBuilt(h, *built));
        return 0;
    }
    const std::string written = host::WriteSnapshot(h, h.Current());
    host::Host& again = host::ResetHost();
    fuzz::Require(bool(host::ReadSnapshot(written, again, again.Current())));
    fuzz::Require(host::WriteSnapshot(again, again.Current()) == written);
    return 0;
}
