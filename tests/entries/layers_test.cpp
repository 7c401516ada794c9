// Note-entry layers: loads over measure runs, copies to another place with their tuplets,
// insertion into frames whose entry array moves, saves that renumber, the region operations.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abi/detail_records.h"
#include "framework/core/iterator_handler.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/note_entry_layer.h"
#include "framework/entries/region.h"
#include "hostcall/frames.h"
#include "hostcall/records.h"
#include "support/host_fixture.h"

namespace {

constexpr uint32_t V = FX_FRAMEWORK_VERSION;

EDTTuplet2005 Definition(uint8_t seed) {
    EDTTuplet2005 d;
    auto* bytes = reinterpret_cast<uint8_t*>(&d);
    for (size_t i = 0; i < sizeof d; ++i) bytes[i] = uint8_t(seed + i);
    // No ratio in the host's first bytes: these tuplets leave the frames' durations alone.
    std::memset(bytes, 0, 8);
    return d;
}

FRAMETUPLET FrameTuplet(int16_t entryIndex, int16_t tupletNumber, uint8_t seed) {
    FRAMETUPLET t{};
    t.entryIndex = entryIndex;
    t.tupletNumber = tupletNumber;
    t.definition = Definition(seed);
    return t;
}

// The tuplet detail record (entry number, tuplet number) as the host holds it; empty when none.
std::vector<uint8_t> StoredTuplet(uint32_t entryNumber, int16_t tupletNumber) {
    uint8_t key[8] = {};
    StoreAt<uint32_t>(key, entryNumber);
    StoreAt<int16_t>(key + 4, tupletNumber);
    int32_t size = 0;
    if (!FX_LoadEData(FX_TUPLET_TAG, key, nullptr, &size, V)) return {};
    std::vector<uint8_t> buffer(size_t(std::max(size, 0)));
    if (!FX_LoadEData(FX_TUPLET_TAG, key, buffer.data(), &size, V)) return {};
    buffer.resize(size_t(size));
    return buffer;
}

std::vector<uint8_t> Bytes(const EDTTuplet2005& d) {
    const auto* b = reinterpret_cast<const uint8_t*>(&d);
    return {b, b + sizeof d};
}

class LayersTest : public HostTest {
protected:
    // 32 measures; staff 3 at slot 1, staff 1 at slot 2. Layer index 0 of staff 3:
    //   measure 1: a tied note, a rest; measure 2: nothing; measure 3: a chord with
    //   articulation and note-detail flags, then a note that starts a tuplet; measure 4: a rest.
    void SetUp() override {
        HostTest::SetUp();
        BuildScore(Doc());
    }
    static void BuildScore(host::Document& d) {
        host::Builder b(d);
        b.Staves({3, 1}).Measures(32);
        b.Notes({3, 1, 0}, 0, 1024, {2}).Last().notes[0].noteFlags |= FX_NOTE_TIE;
        b.Rest({3, 1, 0}, 1024, 3072);
        // Besides, bits a copy keeps (0x00810102) and bits it clears (0x003244C0).
        b.Notes({3, 3, 0}, 0, 2048, {0, 4}).Last().flags |=
            FX_ENTRY_ARTICULATION | FX_ENTRY_NOTE_DETAIL | FX_ENTRY_STEM_UP | 0x00810102u | 0x003244C0u;
        b.Last().furtherFlags = 0x21;
        b.Notes({3, 3, 0}, 2048, 682, {1}).Last().flags |= FX_ENTRY_TUPLET;
        d.frames[host::FrameId{3, 3, 0}].tuplets.push_back(FrameTuplet(1, 0, 10));
        b.Rest({3, 4, 0}, 0, 4096);
    }
    host::Frame& Stored(int16_t staff, int16_t measure, int16_t layer) {
        return Doc().frames[host::FrameId{staff, measure, layer}];
    }
    static std::vector<int> Durations(const __FCNoteEntryCollection& c) {
        std::vector<int> d;
        for (int i = 0; i < c.GetCount(); ++i) d.push_back(c.GetItemAt(i)->GetDuration());
        return d;
    }
    // Every entry object points at a record inside the frame the layer holds for its measure.
    static void ExpectEntriesInTheirFrames(const FCNoteEntryLayer& layer) {
        for (int i = 0; i < layer.GetCount(); ++i) {
            FCNoteEntry* e = layer.GetItemAt(i);
            EXTGF2005a* frame = layer.GetFrame(e->GetMeasure());
            ASSERT_NE(frame, nullptr) << i;
            EXPECT_EQ(e->GetFrame(), frame) << i;
            EXPECT_GE(e->_CalcTGFIndex(), 0) << i;
        }
    }
};

TEST_F(LayersTest, LoadsOverRunsWithOpenEndsAndGaps) {
    struct Case {
        short start, end;
        bool loads;
        short endMeasure;
        int frames;
        std::vector<int> durations;
    };
    const Case cases[] = {
        {1, 3, true, 3, 3, {1024, 3072, 2048, 682}},  // measure 2 holds nothing
        {3, 4, true, 4, 2, {2048, 682, 4096}},
        {30, -1, true, 32, 3, {}},  // -1: to the last measure
        {5, 4, false, 4, 0, {}},
        {31, 33, false, 33, 0, {}},  // measure 33 does not exist
    };
    for (const Case& c : cases) {
        FCNoteEntryLayer layer(0, 3, c.start, c.end);
        EXPECT_EQ(layer.GetEndMeasure(), c.endMeasure) << c.start;
        EXPECT_EQ(layer.Load(), c.loads) << c.start;
        EXPECT_EQ(layer.GetFrameCount(), c.frames) << c.start;
        EXPECT_EQ(Durations(layer), c.durations) << c.start;
        if (!c.loads) {
            EXPECT_EQ(Host().OutstandingFrames(), 0) << c.start;
        }
        ExpectEntriesInTheirFrames(layer);
    }
    EXPECT_EQ(Host().OutstandingFrames(), 0);

    // One chain runs through all measures, across the empty one.
    FCNoteEntryLayer layer(0, 3, 1, 4);
    ASSERT_TRUE(layer.Load());
    ASSERT_EQ(layer.GetCount(), 5);
    EXPECT_EQ(layer.GetItemAt(0)->GetPrevious(), nullptr);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(layer.GetItemAt(i)->GetPrevious(), layer.GetItemAt(i - 1)) << i;
        EXPECT_EQ(layer.GetItemAt(i - 1)->GetNext(), layer.GetItemAt(i)) << i;
    }
    EXPECT_EQ(layer.GetItemAt(4)->GetNext(), nullptr);
    EXPECT_EQ(layer.GetItemAt(2)->GetMeasure(), 3);
    EXPECT_EQ(layer.GetItemAt(2)->GetStaff(), 3);

    ASSERT_TRUE(layer.Load());  // a reload replaces the entries
    EXPECT_EQ(Durations(layer), (std::vector<int>{1024, 3072, 2048, 682, 4096}));
    ExpectEntriesInTheirFrames(layer);
}

TEST_F(LayersTest, HiddenLayersLoadNoFramesUnlessAllAreTaken) {
    Host().ShowOnlyLayers({1});
    FCNoteEntryLayer layer(0, 3, 1, 3);
    ASSERT_TRUE(layer.Load());
    EXPECT_EQ(layer.GetFrameCount(), 3);
    EXPECT_EQ(layer.GetCount(), 0);
    EXPECT_EQ(layer.GetFrame(1), nullptr);
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 0);
    EXPECT_EQ(layer.CalcFrameDuration(1), 0);

    layer.SetVisibleOnly(false);
    ASSERT_TRUE(layer.Load());
    EXPECT_EQ(layer.GetCount(), 4);
    EXPECT_EQ(layer.CalcFrameDuration(1), 4096);
    EXPECT_EQ(layer.CalcFrameDuration(3), 2730);
    EXPECT_EQ(layer.CalcFrameDuration(4), 0);  // outside the run
    EXPECT_NE(layer.GetFrame(3), nullptr);
    for (int outside : {0, 4, 100}) EXPECT_EQ(layer.GetFrame(outside), nullptr) << outside;

    // A copy takes the hidden layer as its source does.
    std::unique_ptr<FCNoteEntryLayer> copy(layer.CreateCloneEntries(0, 1, 10));
    EXPECT_FALSE(copy->GetVisibleOnly());
    EXPECT_EQ(copy->GetCount(), 4);
}

TEST_F(LayersTest, CopiesToAnotherStaffLayerAndRunWithTuplets) {
    // The target's last measure holds music of its own, with a tuplet: the copy replaces both.
    Build().Notes({1, 12, 1}, 0, 1024, {7}).Notes({1, 12, 1}, 1024, 1024, {7});
    Stored(1, 12, 1).tuplets.push_back(FrameTuplet(0, 0, 90));
    const host::Frame sourceMeasure3 = Stored(3, 3, 0);
    FCNoteEntryLayer source(0, 3, 1, 3);
    ASSERT_TRUE(source.Load());
    std::unique_ptr<FCNoteEntryLayer> copy(source.CreateCloneEntries(1, 1, 10));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetLayer(), 1);
    EXPECT_EQ(copy->GetStaff(), 1);
    EXPECT_EQ(copy->GetStartMeasure(), 10);
    EXPECT_EQ(copy->GetEndMeasure(), 12);
    ASSERT_EQ(Durations(*copy), Durations(source));
    ExpectEntriesInTheirFrames(*copy);
    EXPECT_TRUE(Stored(1, 10, 1).entries.empty());  // nothing saved yet

    const FCNoteEntry* chord = copy->GetItemAt(2);
    EXPECT_EQ(chord->GetEntryNumber(), 0u);                       // the host's new entry, not numbered yet
    EXPECT_EQ(uint32_t(chord->GetRecord()->flags), 0x40810103u);  // notes, stem up and the kept bits
    EXPECT_EQ(uint16_t(chord->GetRecord()->furtherFlags), 0x01);
    EXPECT_FALSE(copy->GetItemAt(3)->GetEntryFlag(FX_ENTRY_TUPLET));
    EXPECT_TRUE(copy->GetItemAt(0)->IsTied());
    EXPECT_EQ(copy->GetItemAt(2)->GetCount(), 2);

    // Tuplets go under entry numbers, which the copies learn only from a save.
    EXPECT_FALSE(copy->CloneTuplets(&source));
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 0);
    ASSERT_TRUE(copy->Save());
    ExpectEntriesInTheirFrames(*copy);
    for (int i = 0; i < copy->GetCount(); ++i) {
        EXPECT_NE(copy->GetItemAt(i)->GetEntryNumber(), 0u) << i;
        EXPECT_NE(copy->GetItemAt(i)->GetEntryNumber(), source.GetItemAt(i)->GetEntryNumber()) << i;
    }
    ASSERT_TRUE(copy->CloneTuplets(&source));
    EXPECT_TRUE(copy->GetItemAt(3)->GetEntryFlag(FX_ENTRY_TUPLET));
    EXPECT_EQ(StoredTuplet(copy->GetItemAt(3)->GetEntryNumber(), 0), Bytes(Definition(10)));
    ASSERT_TRUE(copy->Save());

    // The document: the copies with their notes, ties and the restored tuplet flag; the source
    // as it was.
    const std::vector<EXENTRY>& m10 = Stored(1, 10, 1).entries;
    ASSERT_EQ(m10.size(), 2u);
    EXPECT_EQ(int16_t(m10[0].notes[0].displacement), 2);
    EXPECT_TRUE(m10[0].notes[0].noteFlags & FX_NOTE_TIE);
    EXPECT_EQ(int16_t(m10[1].duration), 3072);
    EXPECT_TRUE(Stored(1, 11, 1).entries.empty());
    const std::vector<EXENTRY>& m12 = Stored(1, 12, 1).entries;
    ASSERT_EQ(m12.size(), 2u);
    EXPECT_EQ(int16_t(m12[0].noteCount), 2);
    EXPECT_EQ(int16_t(m12[0].notes[1].displacement), 4);
    EXPECT_EQ(uint32_t(m12[1].entryNumber), copy->GetItemAt(3)->GetEntryNumber());
    EXPECT_TRUE(m12[1].flags & FX_ENTRY_TUPLET);
    // The replaced entry's tuplet went with it; the frame holds the cloned one alone.
    const std::vector<FRAMETUPLET>& tuplets = Stored(1, 12, 1).tuplets;
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_EQ(int16_t(tuplets[0].entryIndex), 1);
    EXPECT_EQ(Bytes(tuplets[0].definition), Bytes(Definition(10)));
    EDTTuplet2005 stale;
    EXPECT_FALSE(copy->GetItemAt(2)->_GetTupletDef(0, &stale));
    EXPECT_TRUE(source.GetItemAt(3)->_GetTupletDef(0, &stale));
    EXPECT_FALSE(source.GetItemAt(3)->_GetTupletDef(0, nullptr));
    EXPECT_EQ(Stored(3, 3, 0).entries.size(), sourceMeasure3.entries.size());
    EXPECT_EQ(0, std::memcmp(Stored(3, 3, 0).entries.data(), sourceMeasure3.entries.data(),
                             sizeof(EXENTRY) * sourceMeasure3.entries.size()));

    EXPECT_EQ(Host().OutstandingFrames(), 6);  // three each; the sources of the copy are freed
    copy.reset();
    EXPECT_EQ(Host().OutstandingFrames(), 3);

    // A copied measure whose one entry is new learns its number from the save as well.
    FCNoteEntryLayer lone(0, 3, 4, 4);
    ASSERT_TRUE(lone.Load());
    std::unique_ptr<FCNoteEntryLayer> loneCopy(lone.CreateCloneEntries(0, 1, 20));
    ASSERT_EQ(loneCopy->GetCount(), 1);
    ASSERT_TRUE(loneCopy->Save());
    EXPECT_NE(loneCopy->GetItemAt(0)->GetEntryNumber(), 0u);
    EXPECT_EQ(uint32_t(Stored(1, 20, 0).entries.at(0).entryNumber), loneCopy->GetItemAt(0)->GetEntryNumber());
}

TEST_F(LayersTest, CopyThatCannotLoadAFrameKeepsNothing) {
    struct Case {
        const char* what;
        short startMeasure;
        int failingLoad;              // 0: none injected
        short endMeasure = 3;         // of the source run, which starts at measure 1
        bool refusedUpFront = false;  // without loading a frame
    };
    const Case cases[] = {
        {"target run past the last measure", 31, 0},
        {"target frame fails", 10, 3},  // the second measure's target
        {"source frame fails", 10, 2},
        {"empty source run", 10, 0, 0, true},
        {"target run past measure 32767", 32766, 0, 3, true},
        {"target run ending at measure 32767, which the document lacks", 32765, 0, 3},
    };
    for (const Case& c : cases) {
        FCNoteEntryLayer layer(0, 3, 1, c.endMeasure);
        if (c.failingLoad) Host().FailCall("FX_LoadTGF", c.failingLoad);
        const int loads = Host().Calls("FX_LoadTGF");
        EXPECT_FALSE(layer._LoadRedir(1, 1, c.startMeasure)) << c.what;
        if (c.refusedUpFront) {
            EXPECT_EQ(Host().Calls("FX_LoadTGF"), loads) << c.what;
        } else {
            EXPECT_GT(Host().Calls("FX_LoadTGF"), loads) << c.what;
        }
        EXPECT_EQ(layer.GetCount(), 0) << c.what;
        EXPECT_EQ(layer.GetFrameCount(), 0) << c.what;
        EXPECT_EQ(layer.GetStaff(), 3) << c.what;  // still the layer it was
        EXPECT_EQ(Host().OutstandingFrames(), 0) << c.what;
    }
    // The same copy with every frame there: the layer is the target's now.
    FCNoteEntryLayer layer(0, 3, 1, 3);
    EXPECT_TRUE(layer._LoadRedir(1, 1, 10));
    EXPECT_EQ(layer.GetStaff(), 1);
    EXPECT_EQ(layer.GetFrameCount(), 3);
    // Copied from a loaded layer: the entries and frames it held are let go first.
    FCNoteEntryLayer loaded(0, 3, 1, 3);
    ASSERT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded._LoadRedir(1, 1, 20));
    EXPECT_EQ(loaded.GetCount(), 4);
    EXPECT_EQ(Host().OutstandingFrames(), 6);  // three of each layer
}

TEST_F(LayersTest, EveryFailingHostCallLeavesNoFrameOutAndNoEntryAdrift) {
    // Copy, save, clone tuplets, insert and save again; in each run one host call fails. Freeing
    // is not made to fail: a host that refuses to take a frame back keeps it, whatever the
    // layer does. Under AddressSanitizer an entry left pointing into a freed frame is caught.
    const auto run = [this] {
        const host::Frame sourceMeasure3 = Stored(3, 3, 0);
        {
            FCNoteEntryLayer source(0, 3, 1, 4);
            source.Load();
            std::unique_ptr<FCNoteEntryLayer> copy(source.CreateCloneEntries(1, 1, 10));
            copy->Save();
            copy->CloneTuplets(&source);
            if (copy->GetCount() > 0) copy->InsertEntriesAfter(copy->GetItemAt(0), 2);
            copy->Save();
            ExpectEntriesInTheirFrames(*copy);
        }
        EXPECT_EQ(Host().OutstandingFrames(), 0);
        EXPECT_EQ(Stored(3, 3, 0).entries.size(), sourceMeasure3.entries.size());
    };
    run();
    std::map<std::string, int> calls;
    for (const host::Call& c : Host().Log())
        if (c.name != "FX_FreeTGF") ++calls[c.name];
    ASSERT_GE(calls.size(), 8u);
    for (const auto& [name, count] : calls)
        for (int k = 1; k <= count; ++k) {
            SCOPED_TRACE(name + " call " + std::to_string(k));
            host::ResetHost();
            BuildScore(Doc());
            Host().FailCall(name, k);
            run();
        }
}

TEST_F(LayersTest, InsertionRepointsEveryEntryOfTheMovedFrame) {
    // Measure 5: four entries, a tuplet at the third.
    for (int16_t i = 0; i < 4; ++i) Build().Notes({3, 5, 0}, 1024 * i, 1024, {int16_t(i + 10)});
    Stored(3, 5, 0).tuplets.push_back(FrameTuplet(2, 0, 40));
    FCNoteEntryLayer layer(0, 3, 4, 5);
    ASSERT_TRUE(layer.Load());
    ASSERT_EQ(layer.GetCount(), 5);
    FCNoteEntry* first = layer.GetItemAt(1);
    FCNoteEntry* e = layer.GetItemAt(2);
    FCNoteEntry* third = layer.GetItemAt(3);
    FCNoteEntry* fourth = layer.GetItemAt(4);
    EXTGF2005a* frame = layer.GetFrame(5);
    const EXENTRY* before = FrameEntries(frame);

    FCNoteEntry* inserted = layer.InsertEntriesAfter(e, 2);
    ASSERT_NE(inserted, nullptr);
    ASSERT_NE(FrameEntries(frame), before);  // this host always moves the array
    ASSERT_EQ(int16_t(frame->entryCount), 6);
    ASSERT_EQ(layer.GetCount(), 7);
    const EXENTRY* records = FrameEntries(frame);
    const FCNoteEntry* order[] = {first, e, inserted, layer.GetItemAt(4), third, fourth};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(layer.GetItemAt(i + 1), order[i]) << i;
        EXPECT_EQ(order[i]->GetRecord(), &records[i]) << i;
        EXPECT_EQ(order[i]->GetPrevious(), layer.GetItemAt(i)) << i;
        EXPECT_EQ(layer.GetItemAt(i)->GetNext(), order[i]) << i;
    }
    EXPECT_EQ(fourth->GetNext(), nullptr);
    EXPECT_EQ(third->GetItemAt(0)->GetDisplacement(), 12);  // notes rebuilt on the moved record
    EXPECT_EQ(fourth->GetItemAt(0)->GetDisplacement(), 13);
    EXPECT_EQ(inserted->GetDuration(), 0);
    EDTTuplet2005 definition;
    ASSERT_TRUE(third->_GetTupletDef(0, &definition));  // the tuplet followed its entry
    EXPECT_EQ(Bytes(definition), Bytes(Definition(40)));

    // Saving renumbers: the frame is reloaded and every entry of the measure points into it.
    inserted->GetRecord()->duration = 512;
    ASSERT_TRUE(layer.Save());
    EXPECT_NE(layer.GetFrame(5), frame);
    ExpectEntriesInTheirFrames(layer);
    EXPECT_NE(inserted->GetEntryNumber(), 0u);
    EXPECT_NE(layer.GetItemAt(4)->GetEntryNumber(), inserted->GetEntryNumber());
    EXPECT_EQ(inserted->GetDuration(), 512);
    EXPECT_EQ(third->GetItemAt(0)->GetDisplacement(), 12);
    const std::vector<EXENTRY>& stored = Stored(3, 5, 0).entries;
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(uint32_t(stored[2].entryNumber), inserted->GetEntryNumber());
    EXPECT_EQ(Host().OutstandingFrames(), 2);
}

TEST_F(LayersTest, InsertionRefusals) {
    FCNoteEntryLayer layer(0, 3, 1, 1);
    FCNoteEntryLayer other(0, 3, 3, 3);
    ASSERT_TRUE(layer.Load());
    ASSERT_TRUE(other.Load());
    EXPECT_EQ(layer.InsertEntriesAfter(layer.GetItemAt(0), 0), nullptr);
    EXPECT_EQ(layer.InsertEntriesAfter(other.GetItemAt(0), 1), nullptr);
    EXPECT_EQ(layer.InsertEntriesAfter(nullptr, 1), nullptr);
    EXPECT_EQ(layer.InsertEntriesAfter(layer.GetItemAt(0), 0x8000), nullptr);
    EXPECT_EQ(layer.InsertEntriesAfter(layer.GetItemAt(0), 32766), nullptr);  // 2 + 32766 > 32767
    EXPECT_EQ(Host().Calls("FX_InsertEXENTRY"), 0);
    EXPECT_EQ(layer.GetCount(), 2);

    Host().FailCall("FX_InsertEXENTRY", 1);  // the host refuses: nothing is added
    EXPECT_EQ(layer.InsertEntriesAfter(layer.GetItemAt(0), 1), nullptr);
    EXPECT_EQ(layer.GetCount(), 2);
    ExpectEntriesInTheirFrames(layer);
    // 32765 more fill the frame to 32767 entries: the host is asked (and refuses here).
    Host().FailCall("FX_InsertEXENTRY", 1);
    EXPECT_EQ(layer.InsertEntriesAfter(layer.GetItemAt(0), 32765), nullptr);
    EXPECT_EQ(Host().Calls("FX_InsertEXENTRY"), 2);
    EXPECT_EQ(layer.GetCount(), 2);
}

TEST_F(LayersTest, SaveThatFailsKeepsTheFrameAndItsEdits) {
    FCNoteEntryLayer layer(0, 3, 1, 3);
    ASSERT_TRUE(layer.Load());
    EXTGF2005a* measure1 = layer.GetFrame(1);
    ASSERT_NE(layer.InsertEntriesAfter(layer.GetItemAt(0), 1), nullptr);
    layer.GetItemAt(3)->GetRecord()->duration = 100;  // an edit in measure 3
    Host().ClearLog();
    Host().FailCall("FX_SaveTGF", 1);
    EXPECT_FALSE(layer.Save());
    EXPECT_EQ(layer.GetFrame(1), measure1);  // not reloaded over its unsaved edits
    EXPECT_EQ(layer.GetItemAt(1)->GetEntryNumber(), 0u);
    EXPECT_EQ(int16_t(layer.GetFrame(1)->entryCount), 3);
    EXPECT_EQ(Host().Calls("FX_LoadTGF"), 0);
    EXPECT_EQ(Stored(3, 1, 0).entries.size(), 2u);
    EXPECT_EQ(int16_t(Stored(3, 3, 0).entries[0].duration), 100);  // the other frames are saved

    // Saved, but not loaded again: the frame and its entries stay, and the save reports it.
    Host().FailCall("FX_LoadTGF", 1);
    EXPECT_FALSE(layer.Save());
    EXPECT_EQ(layer.GetFrame(1), measure1);
    EXPECT_EQ(layer.GetItemAt(1)->GetEntryNumber(), 0u);
    EXPECT_EQ(Stored(3, 1, 0).entries.size(), 3u);
    ASSERT_TRUE(layer.Save());  // the next save reloads it
    EXPECT_NE(layer.GetItemAt(1)->GetEntryNumber(), 0u);
}

TEST_F(LayersTest, TupletCloning) {
    // Measure 6 of staff 3 (source) and of staff 1 (target), three entries each: the first
    // starts two tuplets, the second is flagged without any, the third is flagged in the target
    // only.
    Build().Notes({3, 6, 0}, 0, 512, {0}).Notes({3, 6, 0}, 512, 512, {0}).Notes({3, 6, 0}, 1024, 512, {0});
    host::Frame& source = Stored(3, 6, 0);
    source.entries[0].flags |= FX_ENTRY_TUPLET;
    source.entries[1].flags |= FX_ENTRY_TUPLET;
    // A tuplet record of the unflagged third entry is not followed.
    source.tuplets = {FrameTuplet(0, 1, 70), FrameTuplet(0, 0, 60), FrameTuplet(2, 0, 80)};
    Build()
        .Rest({1, 6, 0}, 0, 512)
        .Rest({1, 6, 0}, 512, 512, FX_ENTRY_TUPLET)
        .Rest({1, 6, 0}, 1024, 512, FX_ENTRY_TUPLET);
    // Entries without a number where no tuplet goes do not stop the cloning.
    Stored(1, 6, 0).entries[1].entryNumber = 0;
    Stored(1, 6, 0).entries[2].entryNumber = 0;
    FCNoteEntryLayer from(0, 3, 6, 6), to(0, 1, 6, 6), shorter(0, 1, 5, 5);
    ASSERT_TRUE(from.Load() && to.Load() && shorter.Load());

    EXPECT_FALSE(shorter.CloneTuplets(&from));  // different entry counts
    EXPECT_FALSE(to.CloneTuplets(nullptr));
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 0);
    to.GetItemAt(0)->GetRecord()->entryNumber = 0;  // the entry to receive the tuplets has no number
    EXPECT_FALSE(to.CloneTuplets(&from));
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 0);
    to.GetItemAt(0)->GetRecord()->entryNumber = Stored(1, 6, 0).entries[0].entryNumber;

    ASSERT_TRUE(to.CloneTuplets(&from));
    const uint32_t number = to.GetItemAt(0)->GetEntryNumber();
    EXPECT_EQ(StoredTuplet(number, 0), Bytes(Definition(60)));
    EXPECT_EQ(StoredTuplet(number, 1), Bytes(Definition(70)));
    EXPECT_TRUE(StoredTuplet(number, 2).empty());
    EXPECT_TRUE(StoredTuplet(0, 0).empty());
    EXPECT_EQ(Host().Calls("FX_SaveEData"), 2);
    EXPECT_TRUE(to.GetItemAt(0)->GetEntryFlag(FX_ENTRY_TUPLET));
    EXPECT_FALSE(to.GetItemAt(1)->GetEntryFlag(FX_ENTRY_TUPLET));  // flagged, but no definition
    EXPECT_TRUE(to.GetItemAt(2)->GetEntryFlag(FX_ENTRY_TUPLET));   // source not flagged: left alone

    Host().FailCall("FX_SaveEData", 1);  // a record that is not stored is reported
    EXPECT_FALSE(to.CloneTuplets(&from));
    EXPECT_TRUE(to.GetItemAt(0)->GetEntryFlag(FX_ENTRY_TUPLET));  // the second one was stored
}

TEST_F(LayersTest, RegionOperations) {
    FCNoteEntryLayer layer(0, 3, 1, 4);
    ASSERT_TRUE(layer.Load());
    // Slot 1 (staff 3) from measure 1 at 1024 to measure 3 at 0: the rest of measure 1 and the chord.
    const EREGION r = host::MakeRegion(1, 1, 1024, 1, 3, 0);
    FCMusicRegion region(&r);
    EXPECT_EQ(layer.CalcRegionCount(&region), 2);
    EXPECT_EQ(layer.GetRegionItemAt(0, &region), layer.GetItemAt(1));
    EXPECT_EQ(layer.GetRegionItemAt(1, &region), layer.GetItemAt(2));
    EXPECT_EQ(layer.GetRegionItemAt(2, &region), nullptr);
    EXPECT_EQ(layer.GetRegionItemAt(-1, &region), nullptr);
    EXPECT_EQ(layer.GetRegionItemAt(0, nullptr), nullptr);
    EXPECT_EQ(layer.CalcRegionCount(nullptr), 0);

    struct Counter : FCIteratorHandler {
        int refuseAt;
        std::vector<__FCBase*> seen;
        explicit Counter(int n) : refuseAt(n) {}
        bool Iterate(__FCBase* object) override {
            seen.push_back(object);
            return int(seen.size()) != refuseAt;
        }
    };
    Counter all(0), stopping(2);
    EXPECT_EQ(layer.ForEachInRegion(&all, &region), 2);
    EXPECT_EQ(all.seen, (std::vector<__FCBase*>{layer.GetItemAt(1), layer.GetItemAt(2)}));
    EXPECT_EQ(layer.ForEachInRegion(&stopping, &region), 1);  // the refusal is not counted
    const EREGION w = host::MakeRegion(1, 1, 0, 1, 4);
    FCMusicRegion whole(&w);
    Counter every(0);
    EXPECT_EQ(layer.ForEachInRegion(&every, &whole), layer.GetCount());
    ASSERT_FALSE(every.seen.empty());
    EXPECT_EQ(every.seen.front(), layer.GetItemAt(0));
    EXPECT_EQ(layer.ForEachInRegion(nullptr, &whole), 0);
    EXPECT_EQ(layer.ForEachInRegion(&every, nullptr), 0);
    // The first entry of the layer is counted and found like the others.
    EXPECT_EQ(layer.CalcRegionCount(&whole), 5);
    EXPECT_EQ(layer.GetRegionItemAt(0, &whole), layer.GetItemAt(0));
    EXPECT_EQ(layer.GetRegionItemAt(4, &whole), layer.GetItemAt(4));
    std::unique_ptr<FCNoteEntries> wholeList(layer.CreateRegionEntries(&whole));
    ASSERT_EQ(wholeList->GetCount(), 5);
    EXPECT_EQ(wholeList->GetItemAt(0)->GetRecord(), layer.GetItemAt(0)->GetRecord());
    EXPECT_EQ(std::unique_ptr<FCNoteEntries>(layer.CreateRegionEntries(nullptr))->GetCount(), 0);

    std::unique_ptr<FCNoteEntries> list(layer.CreateRegionEntries(&region));
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_STREQ(list->ClassName(), "FCNoteEntries");
    EXPECT_EQ(list->GetItemAt(0)->GetRecord(), layer.GetItemAt(1)->GetRecord());
    EXPECT_EQ(list->GetItemAt(1)->GetRecord(), layer.GetItemAt(2)->GetRecord());
    EXPECT_EQ(list->GetItemAt(0)->GetPrevious(), nullptr);
    EXPECT_EQ(list->GetItemAt(0)->GetNext(), list->GetItemAt(1));
    EXPECT_EQ(list->GetItemAt(1)->GetPrevious(), list->GetItemAt(0));
    EXPECT_EQ(list->GetItemAt(1)->GetNext(), nullptr);

    // Another staff's region holds none of the layer's entries.
    const EREGION elsewhere = host::MakeRegion(2, 1, 0, 2, 4);
    FCMusicRegion other(&elsewhere);
    EXPECT_EQ(layer.CalcRegionCount(&other), 0);
    EXPECT_EQ(std::unique_ptr<FCNoteEntries>(layer.CreateRegionEntries(&other))->GetCount(), 0);
}

}  // namespace
