#include "tools/fxhost/load.h"

#include <iostream>

#include "host/builder.h"
#include "host/host.h"

namespace fxhost {

namespace mx = host::musicxml;
using host::Done;
using host::Fail;
using host::Result;

Done ReadScore(const std::string& path, mx::Score& score, host::Document& d) {
    if (Done loaded = mx::Load(path, score, d); !loaded) return loaded;
    for (const std::string& w : score.warnings) std::cerr << "fxhost: warning: " << mx::Printable(w) << "\n";
    return {};
}

void Note(const std::string& text) { std::cerr << "fxhost: note: " << mx::Printable(text) << "\n"; }

// Makes the host show the layers of the loaded score and resolves the measure and staff ranges
// of the options against it. With `clip` (a run over several scores, which share the options) a
// range or a layer list that runs past the end of the score is cut to it, with a note; a range
// that starts past the end is still an error.
Result<Options> Prepare(const Options& o, const mx::Score& score, const host::Document& d, bool clip) {
    // The host shows as many layers as the score's fullest staff needs.
    host::Host& h = host::TheHost();
    h.maxLayers = score.layers;
    h.shownLayers.assign(size_t(score.layers), true);
    Options sel = o;
    if (!o.layers.empty() && *o.layers.rbegin() > score.layers) {
        const std::string has = "the score has " + std::to_string(score.layers) + " layers";
        sel.layers.erase(sel.layers.upper_bound(score.layers), sel.layers.end());
        if (!clip || sel.layers.empty()) return Fail("--layers \"" + o.layersText + "\": " + has);
        Note(o.in + ": --layers " + o.layersText + ": " + has + "; the layers beyond are left out");
    }
    auto cut = [&](Range& r, int count, const char* what) {
        if (!clip || !r.given || r.first > count || r.last <= count) return;
        Note(o.in + ": " + what + " " + RangeText(r.first, r.last) + " asked for, the score has " +
             std::to_string(count) + "; " + what + " " + RangeText(r.first, count) + " used");
        r.last = count;
    };
    cut(sel.measures, d.MeasureCount(), "measures");
    cut(sel.staves, int(d.globalList.size()), "staves");
    if (Done resolved = Resolve(sel.measures, d.MeasureCount(), "measures", o.in); !resolved)
        return resolved.TakeError();
    if (Done resolved = Resolve(sel.staves, int(d.globalList.size()), "staves", o.in); !resolved)
        return resolved.TakeError();
    return sel;
}

// Loads the score into the host's document and resolves the options against it.
Result<Options> LoadScore(const Options& o, mx::Score& score, host::Document& d) {
    if (Done loaded = ReadScore(o.in, score, d); !loaded) return loaded.TakeError();
    return Prepare(o, score, d, false);
}

// A message box's text on one line.
std::string Line(const std::string& text) { return mx::Printable(text); }

std::string Counted(const std::string& what, int a, int b) {
    return (a == b ? what + " " : what + "s ") + RangeText(a, b);
}

Result<Options> SelectInHost(const Options& o, const mx::Score& score, host::Document& d, bool clip,
                             std::set<int>* shown) {
    Result<Options> prepared = Prepare(o, score, d, clip);
    if (!prepared) return prepared.TakeError();
    const Options& sel = *prepared;
    if (sel.measures.first == sel.measures.last && o.from > o.to)
        return Fail("--from " + std::to_string(o.from) + " lies after --to " + std::to_string(o.to) +
                    " in a one-measure selection");
    host::Builder(d)
        .RestsFloat(o.restsFloat)
        .Select(int16_t(sel.staves.first), int16_t(sel.measures.first), int16_t(sel.staves.last),
                int16_t(sel.measures.last), int32_t(o.from), int32_t(o.to));
    host::Host& h = host::TheHost();
    shown->clear();
    for (int l : sel.layers) shown->insert(l - 1);
    if (sel.layers.empty())
        for (int l = 0; l < h.maxLayers; ++l) shown->insert(l);
    h.ShowOnlyLayers(*shown);
    return prepared;
}

}  // namespace fxhost
