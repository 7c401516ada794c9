// fxhost list: one line per entry of the score as the host holds it.
#include <iomanip>
#include <iostream>

#include "host/host.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/load.h"

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using host::Result;

// The note flag is tested first, so an entry without it is a rest whatever its duration or note
// count. For notes, zero duration wins over the count: a grace entry with three notes gives
// "grace(3)", a timed one with two gives "chord(2)", and a single note gets no count.
std::string Kind(const EXENTRY& e) {
    if (!(e.flags & FX_ENTRY_NOTE)) return "rest";
    const std::string what = e.duration == 0 ? "grace" : e.noteCount > 1 ? "chord" : "note";
    return e.noteCount > 1 ? what + "(" + std::to_string(e.noteCount) + ")" : what;
}

}  // namespace

// A load or range error is returned before anything is printed. From there on the loops use the
// resolved copy in sel, because the ranges in o have not been fitted to the score.
Result<int> RunList(const Options& o) {
    host::Document& d = host::TheHost().Current();
    mx::Score score;
    Result<Options> loaded = LoadScore(o, score, d);
    if (!loaded) return loaded.TakeError();
    const Options& sel = *loaded;

    std::cout << mx::Printable(o.in) << ": " << d.globalList.size() << " staves, " << d.MeasureCount() << " measures\n";
    std::cout << std::left << std::setw(8) << "measure" << std::setw(6) << "staff" << std::setw(6) << "layer"
              << std::setw(9) << "position" << std::setw(9) << "duration" << std::setw(10) << "entry" << std::setw(14)
              << "displacement" << std::setw(10) << "placement"
              << "concealed\n";
    for (int m = sel.measures.first; m <= sel.measures.last; ++m)
        for (int slot = sel.staves.first; slot <= sel.staves.last; ++slot) {
            // Frames are keyed by staff number while the selection counts slots, so the slot is
            // translated for the lookup and the slot itself is printed.
            const int16_t staff = d.SlotToStaff(slot, 0);
            // Layers are 0-based in the frame key and printed from 1. A layer with no frame in
            // this measure is skipped.
            for (int16_t layer = 0; layer < int16_t(score.layers); ++layer) {
                auto f = d.frames.find(host::FrameId{staff, int16_t(m), layer});
                if (f == d.frames.end()) continue;
                for (const EXENTRY& e : f->second.entries) {
                    const bool rest = !(e.flags & FX_ENTRY_NOTE);
                    std::string disp;
                    if (rest) {
                        // A rest can have no note record, so notes[0] is read only when the count
                        // allows it.
                        disp = e.noteCount > 0 ? std::to_string(e.notes[0].displacement) : "-";
                    } else {
                        // The second bound stops at FX_MAX_NOTES even if noteCount is larger.
                        // Displacements 0, 2 and 4 are joined as "0,2,4".
                        for (int i = 0; i < e.noteCount && i < FX_MAX_NOTES; ++i)
                            disp += (i ? "," : "") + std::to_string(e.notes[i].displacement);
                    }
                    // StateOf is asked about rests only. The Floating value given to notes is a
                    // filler that is not printed, since both rest columns show "-" for them.
                    const mx::RestState state = rest ? mx::StateOf(e) : mx::RestState::Floating;
                    std::cout << std::setw(8) << m << std::setw(6) << slot << std::setw(6) << layer + 1 << std::setw(9)
                              << e.position << std::setw(9) << e.duration << std::setw(10) << Kind(e) << std::setw(14)
                              << disp << std::setw(10)
                              << (!rest                                ? "-"
                                  : (e.flags & FX_ENTRY_FLOATING_REST) ? "floating"
                                                                       : "placed")
                              << (!rest                               ? "-"
                                  : state == mx::RestState::Concealed ? "yes"
                                                                      : "no")
                              << "\n";
                }
            }
        }
    return kOk;
}

}  // namespace fxhost
