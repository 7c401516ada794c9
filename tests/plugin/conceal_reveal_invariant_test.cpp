// Concealing and then revealing whole documents: every entry that holds notes comes back byte
// for byte, every rest of a shown layer ends floating with the default note record, and every
// rest of a hidden layer is left as it was.
#include <cstring>
#include <random>

#include "plugin/entry_points.h"
#include "support/host_fixture.h"

namespace {

// Rests in every state the host knows (floating, placed, concealed, with detail flags, with
// several note records) between single notes and chords, over staves whose numbers are not
// their slots, in four layers.
void BuildRandomScore(host::Host& h, unsigned seed) {
    // A seed repeats its score as long as the standard library stays the same. The distribution's
    // algorithm is left to the library, so another one may build a different score from the same
    // seed.
    std::mt19937 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    host::Builder b(h.Current());
    b.Staves({4, 2, 7}).Measures(4).RestsFloat(true);
    for (int16_t staff : {4, 2, 7})
        for (int16_t m = 1; m <= 4; ++m)
            for (int16_t layer = 0; layer < 4; ++layer) {
                const host::FrameId id{staff, m, layer};
                // A count of 0 leaves this layer of the measure without music. With the highest
                // count, 6, the last entry starts at 5 * 512 = 2560, so entries never overlap.
                const int count = pick(0, 6);
                for (int i = 0; i < count; ++i) {
                    const int32_t position = i * 512;
                    switch (pick(0, 5)) {
                    case 0: b.Rest(id, position, 512); break;
                    case 1: b.PlacedRest(id, position, 512, int16_t(pick(-12, 12))); break;
                    case 2: {
                        EXENTRY e = host::MakeRestEntry(position, 512);
                        // The assignment replaces whatever flags MakeRestEntry set. ExpectFloating
                        // wants the first three cleared, while FX_ENTRY_BEAM_START lies outside
                        // its mask and must survive, as must the clef index set below.
                        e.flags =
                            FX_ENTRY_ARTICULATION | FX_ENTRY_NOTE_DETAIL | FX_ENTRY_SPECIAL_ALTS | FX_ENTRY_BEAM_START;
                        e.noteCount = int16_t(pick(1, 3));
                        // Up to three records with different note IDs: revealing has to reset the
                        // first and wipe the others.
                        for (int k = 0; k < e.noteCount; ++k)
                            e.notes[k] = host::MakeNote(int16_t(pick(-8, 8)), int16_t(k + 1), int16_t(pick(-1, 1)));
                        e.clefIndex = 3;
                        b.Entry(id, e);
                        break;
                    }
                    case 3: {
                        // A rest that is already in the concealed form before the first command
                        // runs. It too must end floating if its layer is shown.
                        EXENTRY e = host::MakeRestEntry(position, 512);
                        e.flags = 0;
                        e.noteCount = 1;
                        e.notes[0] = host::MakeNote(1500, 31);
                        b.Entry(id, e);
                        break;
                    }
                    case 4: b.Notes(id, position, 512, {int16_t(pick(-10, 10))}); break;
                    // The top note is at least 8, so the four displacements stay distinct and in
                    // ascending order.
                    default: b.Notes(id, position, 512, {0, 4, 7, int16_t(pick(8, 12))}); break;
                    }
                }
            }
    b.SelectAll();
}

// Checks one rest against its state before both commands. The note records are compared with fixed
// default values, the remaining fields with the old entry.
void ExpectFloating(const EXENTRY& was, const EXENTRY& now) {
    SCOPED_TRACE("rest " + std::to_string(uint32_t(was.entryNumber)));
    EXPECT_EQ(int16_t(now.noteCount), 1);
    const EXNOTE& note = now.notes[0];
    EXPECT_EQ(int16_t(note.displacement), 0);
    EXPECT_EQ(int16_t(note.raiseLower), 0);
    EXPECT_EQ(int16_t(note.noteID), 0);
    // Equality, not a bit test: a further flag left over from the earlier note record fails here.
    EXPECT_EQ(uint32_t(note.noteFlags), FX_NOTE_CREATED);
    const EXNOTE zero{};
    // The unused slots must be zero as well, so a rest that started with three records may not
    // keep the last two behind a count of 1.
    for (int k = 1; k < FX_MAX_NOTES; ++k) EXPECT_EQ(std::memcmp(&now.notes[k], &zero, sizeof zero), 0) << k;
    EXPECT_TRUE(now.flags & FX_ENTRY_FLOATING_REST);
    EXPECT_FALSE(now.flags & (FX_ENTRY_NOTE_DETAIL | FX_ENTRY_SPECIAL_ALTS | FX_ENTRY_ARTICULATION));
    // Everything but the note records and those flags is as it was.
    const uint32_t touched =
        FX_ENTRY_FLOATING_REST | FX_ENTRY_NOTE_DETAIL | FX_ENTRY_SPECIAL_ALTS | FX_ENTRY_ARTICULATION;
    EXPECT_EQ(uint32_t(now.flags) & ~touched, uint32_t(was.flags) & ~touched);
    EXPECT_EQ(uint32_t(now.entryNumber), uint32_t(was.entryNumber));
    EXPECT_EQ(int16_t(now.duration), int16_t(was.duration));
    EXPECT_EQ(int32_t(now.position), int32_t(was.position));
    EXPECT_EQ(int16_t(now.clefIndex), int16_t(was.clefIndex));
    EXPECT_EQ(uint16_t(now.furtherFlags), uint16_t(was.furtherFlags));
}

class ConcealRevealTest : public HostTest {};

TEST_F(ConcealRevealTest, RestoresNotesAndLeavesRestsFloating) {
    struct Case {
        unsigned seed;
        std::set<int> shown;
    };
    // The first two cases show all layers. The last two show opposite pairs, so that each layer is
    // hidden in one of them and shown in the other.
    const Case cases[] = {{1, {0, 1, 2, 3}}, {2, {0, 1, 2, 3}}, {3, {0, 2}}, {4, {1, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        host::Host& h = host::ResetHost();
        BuildRandomScore(h, c.seed);
        h.ShowOnlyLayers(c.shown);
        // A copy, not a reference: the commands change the document, and the comparison below
        // needs the old entries.
        const auto before = h.Current().frames;
        EREGION all = h.Current().selection;
        // Command 0 conceals and command 1 reveals, both over the same region. If either fails
        // there is nothing meaningful to compare, hence the assertions.
        ASSERT_EQ(FinaleExtensionInvoke(0, 0, &all, 0), 1);
        ASSERT_EQ(FinaleExtensionInvoke(0, 1, &all, 0), 1);
        EXPECT_EQ(h.OutstandingFrames(), 0);

        int rests = 0;
        for (const auto& f : before) {
            const std::vector<EXENTRY>& now = h.Current().frames.at(f.first).entries;
            ASSERT_EQ(now.size(), f.second.entries.size());
            for (size_t i = 0; i < now.size(); ++i) {
                const EXENTRY& was = f.second.entries[i];
                // Notes in shown layers and everything in hidden layers take this branch, which
                // allows no byte of the entry to differ.
                if ((was.flags & FX_ENTRY_NOTE) || !c.shown.count(f.first.layer)) {
                    EXPECT_EQ(std::memcmp(&was, &now[i], sizeof was), 0) << "entry " << uint32_t(was.entryNumber);
                } else {
                    ExpectFloating(was, now[i]);
                    ++rests;
                }
            }
        }
        // Keeps the test from passing on a score with hardly any rests. With two layers shown
        // there are 3 * 4 * 2 = 24 cells of 3 entries on average, and four of the six kinds are
        // rests, so about 48 are expected.
        EXPECT_GT(rests, 20);
    }
}

}  // namespace
