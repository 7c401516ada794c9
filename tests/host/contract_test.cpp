// What the host holds its callers to: each rule with a call that breaks it (one breach, naming
// the service and the rule) and a call that keeps it (none); and the host closing the gap in
// incident numbers when a detail record is deleted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/entries/note_entry.h"
#include "framework/score/articulation.h"
#include "host/services.h"
#include "support/host_fixture.h"
#include "support/strict_host.h"

namespace {

// Puts the host's services through calls that break and keep their rules, reading the host's list
// of breaches after each one. Most rules sit in one table whose rows run in turn against a single
// document, so the loop over them resets breaches, loaded frames and open edits between halves.
// Separate tests then look at the argument text of a breach, a refused free and the call log. A
// second fixture plants detail records straight into the document, deletes one through the service
// and compares the incident numbers left, first in the raw records and then through a collection
// of articulations.
constexpr uint32_t kV = 0x0F000200u;

struct Key;
Key EntryKey(uint32_t entry, int16_t incident);

// Holds four 16-bit words in the machine's own byte order, word 0 in bytes 0-1 and word 3 in bytes
// 6-7. Words not given are 0, so Key(4) is 4,0,0,0, and a negative word keeps its two's complement
// bits.
struct Key {
    uint8_t bytes[8] = {};
    Key(int16_t w0, int16_t w1 = 0, int16_t w2 = 0, int16_t w3 = 0) {
        const int16_t w[4] = {w0, w1, w2, w3};
        std::memcpy(bytes, w, 8);
    }
    // The pointer leads into this object. A Key written as a call's argument lives until the end
    // of that full expression, so the pointer is good for the call and dangles if it is kept
    // longer.
    operator void*() { return bytes; }  // NOLINT: handed to the services as their key pointer
};

// An entry detail's key: the entry number in bytes 0-3, the incident in bytes 4-5.
Key EntryKey(uint32_t entry, int16_t incident) { return Key(int16_t(entry & 0xFFFF), int16_t(entry >> 16), incident); }

// The table's lambdas are written inside a test class derived from this one but take a
// ContractTest&. C++ gives a derived class no access to protected members through a reference to
// its base, so the helpers have to be public, and the using declaration makes Host public here as
// well.
class ContractTest : public HostTest {
public:  // the cases below call these
    // Gives slot 1 staff number 3 and slot 2 staff number 5, with three measures, so that slots 1
    // and 2 and measures 1 to 3 in the cases exist and a row breaks just the rule it is about.
    void SetUp() override {
        HostTest::SetUp();
        strict_host::AllowBreaches();  // the cases break the contract on purpose and look at it
        Build().Staves({3, 5}).Measures(3);
    }
    using HostTest::Host;
    // Serves as the record buffer for saves and loads alike. The largest size the cases pass is
    // 114, well inside the 256 bytes; a case with a larger record needs this raised first. Nothing
    // clears it between rows, so no row may count on it holding zeros.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0);
    uint8_t* Buffer() { return bytes.data(); }
    // The default key has word 0 set to 1 and the rest 0. The result is passed on, but the cases
    // ignore it and judge a call by the breaches it leaves.
    int16_t Save(uint32_t tag, int32_t size, uint32_t version, Key key = Key(int16_t(1))) {
        return host_FX_SaveEData(tag, key, Buffer(), size, version);
    }
    // The size is taken by value, so what the host writes back to it is lost on return. A test
    // that needs the size afterwards has to call the service itself, as
    // AnEmptyRecordLoadsAsNoBytes does.
    int16_t Load(uint32_t tag, int32_t size, uint32_t version, Key key = Key(int16_t(1))) {
        return host_FX_LoadEData(tag, key, Buffer(), &size, version);
    }
    // Takes the staff's slot, not its number: slot 2 is reported by the host as staff=5. The frame
    // stays loaded until it is given to host_FX_FreeTGF, so a case that drops the result leaves it
    // among the host's loaded frames.
    EXTGF2005a* LoadFrame(int32_t slot, int32_t measure, int32_t layer, int32_t mode) {
        return host_FX_LoadTGF(0, slot, measure, layer, mode, kV);
    }
};

// One rule as a pair of calls. The service name is compared whole, while the rule needs to be just
// a fragment of the breach's text, so wording around it can change without touching the row. The
// breaking half may make lawful calls to prepare, as long as it ends with exactly one breach.
struct Case {
    const char* what;
    std::function<void(ContractTest&)> breaks;  // makes one call that breaks the rule
    const char* service;
    const char* rule;                          // a part of the breach's rule text
    std::function<void(ContractTest&)> keeps;  // the same call keeping the rule
};

// Runs each row's breaking half, expects one breach with the right service and rule, puts the host
// back in order and runs the keeping half, which must add none. Records saved by a row stay in the
// document for the rows after it.
TEST_F(ContractTest, EachRuleBrokenIsOneBreachAndKeptIsNone) {
    // The version a record travels under can depend on its size as well as its tag: tag 534F4D53
    // keeps the rule at 26 bytes under 0F000200 and at 24 bytes under 09000000. The version rows
    // therefore pass a size that fits the expected layout, leaving the version as the one thing
    // wrong.
    const Case cases[] = {
        {"staff record under the usual version", [](ContractTest& t) { t.Save(0x534F4953u, 114, 0x0F000200u); },
         "FX_SaveEData", "are exchanged under version 0F000000",
         [](ContractTest& t) { t.Save(0x534F4953u, 114, 0x0F000000u); }},
        {"staff in effect loaded under the usual version",
         [](ContractTest& t) { t.Load(0x534F5343u, 114, 0x0F000200u, Key(3, 1, 0)); }, "FX_LoadEData",
         "version 0F000000", [](ContractTest& t) { t.Load(0x534F5343u, 114, 0x0F000000u, Key(3, 1, 0)); }},
        {"measure record under the staff's version", [](ContractTest& t) { t.Save(0x534F4D53u, 26, 0x0F000000u); },
         "FX_SaveEData", "version 0F000200", [](ContractTest& t) { t.Save(0x534F4D53u, 26, 0x0F000200u); }},
        {"measure record's older layout under the newer version",
         [](ContractTest& t) { t.Save(0x534F4D53u, 24, 0x0F000200u); }, "FX_SaveEData", "version 09000000",
         [](ContractTest& t) { t.Save(0x534F4D53u, 24, 0x09000000u); }},
        {"general preferences under the usual version", [](ContractTest& t) { t.Load(0x70666770u, 66, 0x0F000200u); },
         "FX_LoadEData", "version 0D000000", [](ContractTest& t) { t.Load(0x70666770u, 66, 0x0D000000u); }},
        {"text expression definition under the usual version",
         [](ContractTest& t) { t.Save(0x534F4454u, 40, 0x0F000200u); }, "FX_SaveEData", "version 0F000000",
         [](ContractTest& t) { t.Save(0x534F4454u, 40, 0x0F000000u); }},
        {"measure number region's older layout under the newer version",
         [](ContractTest& t) { t.Save(0x534F4D4Eu, 88, 0x0F000200u); }, "FX_SaveEData", "version 0A000000",
         [](ContractTest& t) { t.Save(0x534F4D4Eu, 88, 0x0A000000u); }},
        {"stepping staff records under the usual version",
         [](ContractTest&) { host_FX_NextEData(0x534F4953u, Key(int16_t(0)), nullptr, 0, 0x0F000200u); },
         "FX_NextEData", "version 0F000000",
         [](ContractTest&) { host_FX_NextEData(0x534F4953u, Key(int16_t(0)), nullptr, 0, 0x0F000000u); }},
        {"deleting a staff record under the usual version",
         [](ContractTest&) { host_FX_DeleteEData(0x534F4953u, Key(int16_t(9)), 0x0F000200u); }, "FX_DeleteEData",
         "version 0F000000", [](ContractTest&) { host_FX_DeleteEData(0x534F4953u, Key(int16_t(9)), 0x0F000000u); }},
        {"a record of a tag the host has no row for, under another version",
         [](ContractTest& t) { t.Save(0x54535444u, 8, 0x0D000000u); }, "FX_SaveEData", "version 0F000200",
         [](ContractTest& t) { t.Save(0x54535444u, 8, 0x0F000200u); }},
        {"a measure record of 25 bytes", [](ContractTest& t) { t.Save(0x534F4D53u, 25, 0x0F000200u); }, "FX_SaveEData",
         "have 26 or 24 bytes", [](ContractTest& t) { t.Save(0x534F4D53u, 26, 0x0F000200u); }},
        {"an articulation loaded into 9 bytes", [](ContractTest& t) { t.Load(0x6564494Du, 9, kV, EntryKey(7u, 0)); },
         "FX_LoadEData", "have 10 bytes", [](ContractTest& t) { t.Load(0x6564494Du, 10, kV, EntryKey(7u, 0)); }},
        {"an older preference record of 14 bytes", [](ContractTest& t) { t.Save(0x6F743431u, 14, kV, Key(-2)); },
         "FX_SaveEData", "have 12 bytes", [](ContractTest& t) { t.Save(0x6F743431u, 12, kV, Key(-2)); }},
        {"a staff list element of 4 bytes", [](ContractTest& t) { t.Save(0x6F744443u, 4, kV, Key(1, 0)); },
         "FX_SaveEData", "have 2 bytes", [](ContractTest& t) { t.Save(0x6F744443u, 2, kV, Key(1, 0)); }},
        {"a record of no bytes", [](ContractTest& t) { t.Save(0x7478626Cu, 0, kV); }, "FX_SaveEData", "size is above 0",
         [](ContractTest& t) { t.Save(0x7478626Cu, 5, kV); }},
        {"a raw text loaded into less than its size",
         [](ContractTest& t) {
             // The record has to be stored at 10 bytes first, since the rule measures the buffer
             // against the size of the stored record. The load that follows offers 4, and the
             // breach text names the 10.
             t.Save(0x7478626Cu, 10, kV);
             t.Load(0x7478626Cu, 4, kV);
         },
         "FX_LoadEData", "the buffer takes the whole record (10 bytes)",
         [](ContractTest& t) {
             t.Save(0x7478626Cu, 10, kV);
             t.Load(0x7478626Cu, 10, kV);
         }},
        {"an alert whose first arguments are not 0",
         [](ContractTest&) { host_FX_AlertMessage(0, 0, 7, "Warning", kV); }, "FX_AlertMessage",
         "the first three arguments are 0", [](ContractTest&) { host_FX_AlertMessage(0, 0, 0, "Warning", kV); }},
        {"a load without a size pointer",
         [](ContractTest& t) { host_FX_LoadEData(0x7478626Cu, Key(int16_t(1)), t.Buffer(), nullptr, kV); },
         "FX_LoadEData", "size pointer",
         [](ContractTest&) {
             int32_t size = 0;
             // The null buffer is deliberate: with a size pointer given, a load without a buffer
             // is expected to draw no breach.
             host_FX_LoadEData(0x7478626Cu, Key(int16_t(1)), nullptr, &size, kV);
         }},
        {"a save without a buffer",
         [](ContractTest&) { host_FX_SaveEData(0x7478626Cu, Key(int16_t(1)), nullptr, 4, kV); }, "FX_SaveEData",
         "record buffer", [](ContractTest& t) { t.Save(0x7478626Cu, 4, kV); }},
        {"a create without a key",
         [](ContractTest& t) { host_FX_CreateEData(0x7478626Cu, nullptr, t.Buffer(), 4, kV); }, "FX_CreateEData",
         "record key", [](ContractTest& t) { host_FX_CreateEData(0x7478626Cu, Key(-1), t.Buffer(), 4, kV); }},
        {"an articulation saved at incident -1", [](ContractTest& t) { t.Save(0x6564494Du, 10, kV, EntryKey(7u, -1)); },
         "FX_SaveEData", "incident number",
         [](ContractTest& t) { host_FX_CreateEData(0x6564494Du, EntryKey(7u, -1), t.Buffer(), 10, kV); }},
        {"a MIDI expression deleted at incident -3",
         [](ContractTest&) { host_FX_DeleteEData(0x64744D45u, Key(3, 2, -3), kV); }, "FX_DeleteEData",
         "incident number", [](ContractTest&) { host_FX_DeleteEData(0x64744D45u, Key(3, 2, 0), kV); }},
        {"a service outside the record services with another version",
         [](ContractTest&) { host_FX_GetMaxLayers(0x0F000000u); }, "FX_GetMaxLayers",
         "the last argument is the interface version 0F000200", [](ContractTest&) { host_FX_GetMaxLayers(kV); }},
        {"a frame loaded in mode 2", [](ContractTest& t) { host_FX_FreeTGF(t.LoadFrame(2, 3, 1, 2), kV); },
         "FX_LoadTGF", "frame load mode",
         [](ContractTest& t) {
             // Both 0 and 1 are lawful modes, so both are tried. In the breaking half the host
             // still returns a frame for mode 2, which is why it is freed there too.
             host_FX_FreeTGF(t.LoadFrame(2, 3, 1, 0), kV);
             host_FX_FreeTGF(t.LoadFrame(2, 3, 1, 1), kV);
         }},
        {"a frame of layer 4 of four", [](ContractTest& t) { t.LoadFrame(2, 3, 4, 1); }, "FX_LoadTGF", "the layer",
         [](ContractTest& t) { host_FX_FreeTGF(t.LoadFrame(2, 3, 3, 1), kV); }},
        {"a frame of measure 0", [](ContractTest& t) { t.LoadFrame(1, 0, 0, 1); }, "FX_LoadTGF", "the measure",
         [](ContractTest& t) { host_FX_FreeTGF(t.LoadFrame(1, 1, 0, 1), kV); }},
        {"a frame freed twice",
         [](ContractTest& t) {
             EXTGF2005a* frame = t.LoadFrame(1, 2, 0, 1);
             host_FX_FreeTGF(frame, kV);
             // The first free is lawful, so the one breach the row expects comes from this second
             // one.
             host_FX_FreeTGF(frame, kV);
         },
         "FX_FreeTGF", "a frame is freed once", [](ContractTest& t) { host_FX_FreeTGF(t.LoadFrame(1, 2, 0, 1), kV); }},
        {"a frame saved after it was freed",
         [](ContractTest& t) {
             EXTGF2005a* frame = t.LoadFrame(1, 2, 0, 1);
             host_FX_FreeTGF(frame, kV);
             host_FX_SaveTGF(frame, kV);
         },
         "FX_SaveTGF", "not used after it was freed",
         [](ContractTest& t) {
             EXTGF2005a* frame = t.LoadFrame(1, 2, 0, 1);
             // The save has to come before the free; the other way round is the breach of this
             // row.
             host_FX_SaveTGF(frame, kV);
             host_FX_FreeTGF(frame, kV);
         }},
        {"entries inserted into a frame the host never handed out",
         [](ContractTest&) {
             // A frame of the case's own, whose address no load returned. Its contents are all
             // zero and play no part in the rule.
             EXTGF2005a own{};
             host_FX_InsertEXENTRY(&own, 0, 1, kV);
         },
         "FX_InsertEXENTRY", "a frame the host handed out",
         [](ContractTest& t) {
             EXTGF2005a* frame = t.LoadFrame(1, 2, 0, 1);
             host_FX_InsertEXENTRY(frame, 0, 1, kV);
             host_FX_FreeTGF(frame, kV);
         }},
        {"the duration of no frame", [](ContractTest&) { host_FX_GetTGFDuration(nullptr, kV); }, "FX_GetTGFDuration",
         "a frame is given",
         [](ContractTest& t) {
             EXTGF2005a* frame = t.LoadFrame(1, 2, 0, 1);
             host_FX_GetTGFDuration(frame, kV);
             host_FX_FreeTGF(frame, kV);
         }},
        {"a command returning with a frame loaded",
         [](ContractTest& t) {
             t.LoadFrame(2, 1, 0, 1);
             // The host looks for leftovers when the command returns, not at the load, so the
             // breach is reported under FinaleExtensionInvoke and not under a record or frame
             // service.
             t.Host().CommandReturned();
         },
         "FinaleExtensionInvoke", "a frame loaded by the command is freed before it returns",
         [](ContractTest& t) {
             host_FX_FreeTGF(t.LoadFrame(2, 1, 0, 1), kV);
             t.Host().CommandReturned();
         }},
        {"a command returning inside an edit",
         [](ContractTest& t) {
             // Leaves the edit open on purpose. The loop below empties the host's open edits,
             // otherwise the keeping half would return with this one still open.
             host_FX_StartFinaleEdit("Edit", kV);
             t.Host().CommandReturned();
         },
         "FinaleExtensionInvoke", "an edit opened by the command is ended or cancelled",
         [](ContractTest& t) {
             host_FX_StartFinaleEdit("Edit", kV);
             // Cancelling closes an edit as well as ending it does, so this return must draw no
             // breach.
             host_FX_CancelFinaleEdit(kV);
             t.Host().CommandReturned();
         }},
        {"an edit ended when none is open", [](ContractTest&) { host_FX_EndFinaleEdit(kV); }, "FX_EndFinaleEdit",
         "an edit is open",
         [](ContractTest&) {
             host_FX_StartFinaleEdit("Edit", kV);
             host_FX_EndFinaleEdit(kV);
         }},
        {"an edit cancelled when none is open", [](ContractTest&) { host_FX_CancelFinaleEdit(kV); },
         "FX_CancelFinaleEdit", "an edit is open",
         [](ContractTest&) {
             host_FX_StartFinaleEdit("Edit", kV);
             host_FX_CancelFinaleEdit(kV);
         }},
        {"an edit without a name", [](ContractTest&) { host_FX_StartFinaleEdit(nullptr, kV); }, "FX_StartFinaleEdit",
         "undo name", [](ContractTest&) { host_FX_StartFinaleEdit("", kV); }},
        {"regions asked without the whole-document region",
         [](ContractTest&) {
             // The value and the selection are both given, so the missing third pointer is the one
             // breach.
             uint32_t value = 0;
             EREGION selection{};
             host_FX_GetCurERegions(&value, &selection, nullptr, kV);
         },
         "FX_GetCurERegions", "whole-document region",
         [](ContractTest&) {
             uint32_t value = 0;
             EREGION selection{}, whole{};
             host_FX_GetCurERegions(&value, &selection, &whole, kV);
         }},
        {"a redraw of no region", [](ContractTest&) { host_FX_RedrawMusic(nullptr, kV); }, "FX_RedrawMusic", "region",
         [](ContractTest&) {
             // An all-zero region keeps the rule, which asks for a region to be passed and not for
             // what it covers.
             EREGION r{};
             host_FX_RedrawMusic(&r, kV);
         }},
        {"a font name into no buffer", [](ContractTest&) { host_FX_FontNumToName(0, nullptr, kV); }, "FX_FontNumToName",
         "name buffer",
         [](ContractTest&) {
             char name[256];
             host_FX_FontNumToName(0, name, kV);
         }},
        {"a document path into no buffer", [](ContractTest&) { host_FX_GetDocumentPath(1, nullptr, kV); },
         "FX_GetDocumentPath", "path buffer",
         [](ContractTest&) {
             char path[260];
             host_FX_GetDocumentPath(1, path, kV);
         }},
        {"a window record with its host area not cleared",
         [](ContractTest&) {
             EXWINDOWINFO info{};
             // Index 259 is the last of the 260 bytes the rule covers, so a check that stopped one
             // byte short would miss it.
             info.hostArea[259] = 1;
             host_FX_GetCurrentWindowInfo(&info, kV);
         },
         "FX_GetCurrentWindowInfo", "first 260 bytes cleared",
         [](ContractTest&) {
             EXWINDOWINFO info{};
             host_FX_GetCurrentWindowInfo(&info, kV);
         }},
        {"layer 4 of four shown", [](ContractTest&) { host_FX_GetShowLayer(4, kV); }, "FX_GetShowLayer", "the layer",
         [](ContractTest&) { host_FX_GetShowLayer(3, kV); }},
        {"a scroll to measure 0", [](ContractTest&) { host_FX_ScrollTo(0, 3, kV); }, "FX_ScrollTo", "the measure",
         [](ContractTest&) { host_FX_ScrollTo(2, 3, kV); }},
        {"music cut in mode 3",
         [](ContractTest&) {
             // The two numbers after the region are what the rows below call the request's first
             // and second field. Both are 1 here, so the mode is the one thing wrong.
             EREGIONCOPY request{host::MakeRegion(1, 1, 0, 1, 1), 1, 1};
             host_FX_CopyCutMusic(&request, 3, kV);
         },
         "FX_CopyCutMusic", "the mode",
         [](ContractTest&) {
             EREGIONCOPY request{host::MakeRegion(1, 1, 0, 1, 1), 1, 1};
             host_FX_DisposeFinClipFileToken(host_FX_CopyCutMusic(&request, 2, kV), kV);
         }},
        {"music copied with the request's second field 0",
         [](ContractTest&) {
             EREGIONCOPY request{host::MakeRegion(1, 1, 0, 1, 1), 1, 0};
             // The result is disposed of even though the request broke a rule, and the disposal
             // must not add a breach, since the row expects exactly one.
             host_FX_DisposeFinClipFileToken(host_FX_CopyCutMusic(&request, 1, kV), kV);
         },
         "FX_CopyCutMusic", "second field",
         [](ContractTest&) {
             EREGIONCOPY request{host::MakeRegion(1, 1, 0, 1, 1), 1, 1};
             host_FX_DisposeFinClipFileToken(host_FX_CopyCutMusic(&request, 1, kV), kV);
         }},
        {"music copied with the request's first field 0",
         [](ContractTest&) {
             EREGIONCOPY request{host::MakeRegion(1, 1, 0, 1, 1), 0, 1};
             host_FX_DisposeFinClipFileToken(host_FX_CopyCutMusic(&request, 1, kV), kV);
         },
         "FX_CopyCutMusic", "first field",
         [](ContractTest&) {
             EREGIONCOPY request{host::MakeRegion(1, 1, 0, 1, 1), 1, 1};
             host_FX_DisposeFinClipFileToken(host_FX_CopyCutMusic(&request, 1, kV), kV);
         }},
        {"music pasted with the request's first field 2",
         [](ContractTest&) {
             EREGIONCOPY copy{host::MakeRegion(1, 1, 0, 1, 1), 1, 1};
             // The copy is made with a lawful request, so the token is good and the single breach
             // comes from the paste, whose first field is 2.
             const uint32_t token = host_FX_CopyCutMusic(&copy, 1, kV);
             EREGIONCOPY paste{host::MakeRegion(2, 2, 0, 1, 1), 2, 1};
             host_FX_InsertMergeMusic(token, &paste, 1, kV);
             host_FX_DisposeFinClipFileToken(token, kV);
         },
         "FX_InsertMergeMusic", "first field",
         [](ContractTest&) {
             EREGIONCOPY copy{host::MakeRegion(1, 1, 0, 1, 1), 1, 1};
             const uint32_t token = host_FX_CopyCutMusic(&copy, 1, kV);
             EREGIONCOPY paste{host::MakeRegion(2, 2, 0, 1, 1), 1, 1};
             host_FX_InsertMergeMusic(token, &paste, 1, kV);
             // The token is disposed of after the merge, which still needs the copied music it
             // stands for.
             host_FX_DisposeFinClipFileToken(token, kV);
         }},
    };
    // In the cleanup between halves the iterator moves on before the free, so a free that erases
    // its frame from the map does not invalidate the step.
    for (const Case& c : cases) {
        Host().breaches.clear();
        c.breaks(*this);
        // Has to be an ASSERT, as the next two lines index the first breach. A failure here ends
        // the whole test, so later rows do not run; a wrong service or rule text is reported and
        // the loop goes on.
        ASSERT_EQ(Host().breaches.size(), 1u) << c.what;
        EXPECT_EQ(Host().breaches[0].service, c.service) << c.what;
        EXPECT_NE(Host().breaches[0].rule.find(c.rule), std::string::npos) << c.what << ": " << Host().breaches[0].rule;
        // The frames a case leaves loaded do not count towards the next one.
        for (auto it = Host().loadedFrames.begin(); it != Host().loadedFrames.end();)
            host_FX_FreeTGF((it++)->first, kV);
        // Edits are dropped from the host's list directly, with no service call, because ending an
        // edit when none is open would be a breach itself.
        Host().openEdits.clear();
        // Comes after the cleanup, so that the first half's breach and anything the frees recorded
        // do not count against the keeping half.
        Host().breaches.clear();
        c.keeps(*this);
        // The message reads the first breach, which exists whenever it is needed: GoogleTest
        // evaluates the streamed text just when the expectation fails, and it fails when the list
        // is not empty.
        EXPECT_TRUE(Host().breaches.empty()) << c.what << ": " << Host().breaches[0].rule;
        Host().openEdits.clear();
    }
}

// Breaches are listed in the order of the calls. Tag and version are printed in hex, key words and
// size in decimal, and a frame's slot as the number of its staff, so slot 2 reads staff=5.
TEST_F(ContractTest, BreachesNameTheCallsArguments) {
    Save(0x534F4953u, 114, 0x0F000200u, Key(4));
    LoadFrame(2, 3, 1, 5);
    ASSERT_EQ(Host().breaches.size(), 2u);
    EXPECT_EQ(Host().breaches[0].arguments, "tag=534F4953 key=4,0,0,0 size=114 version=0F000200");
    EXPECT_EQ(Host().breaches[1].arguments, "staff=5 measure=3 layer=1 mode=5");
    // A breach changes nothing of the answer: the frame was loaded.
    EXPECT_EQ(Host().OutstandingFrames(), 1);
    // LoadFrame's result was dropped above, so the pointer is taken back from the key of the
    // host's own map.
    host_FX_FreeTGF(Host().loadedFrames.begin()->first, kV);
}

// The refusal is set up before the load and hits the first free. The command then returns with the
// frame still loaded, yet no breach may be recorded, because the command did try to free it.
TEST_F(ContractTest, AFrameWhoseFreeTheHostRefusedIsNotTheCommandsFault) {
    Host().FailCall("FX_FreeTGF", 1);
    EXTGF2005a* frame = LoadFrame(2, 3, 1, 1);
    host_FX_FreeTGF(frame, kV);
    Host().CommandReturned();
    EXPECT_TRUE(Host().breaches.empty());
    // The refusal was for one call, so this free goes through and brings the count of outstanding
    // frames to 0.
    host_FX_FreeTGF(frame, kV);
    EXPECT_EQ(Host().OutstandingFrames(), 0);
}

// Loads one frame in each mode and expects each set of arguments exactly once in the log, which
// keeps its lines after the frames are freed.
TEST_F(ContractTest, TheLogHoldsEachFramesLoadMode) {
    host_FX_FreeTGF(LoadFrame(2, 3, 1, 1), kV);
    host_FX_FreeTGF(LoadFrame(1, 2, 0, 0), kV);
    EXPECT_EQ(Host().Calls("FX_LoadTGF", "staff=5 measure=3 layer=1 mode=1"), 1);
    EXPECT_EQ(Host().Calls("FX_LoadTGF", "staff=3 measure=2 layer=0 mode=0"), 1);
    EXPECT_TRUE(Host().breaches.empty());
}

// Deleting a detail record moves the records of the same entry (or cell) above it down by one.
class IncidentTest : public HostTest {
protected:
    // Writes to the document's map directly, past the services and their rules, so a test can
    // choose the incident itself. The record is 10 bytes, all equal to the marker, which tells
    // later whose bytes ended up under which number; a record already at the key is replaced.
    void Put(uint32_t tag, Key key, uint8_t marker) {
        host::RecordId id = host::MakeRecordId(tag, key.bytes);
        Doc().records[id] = std::vector<uint8_t>(10, marker);
    }
    // The markers of the records of a tag whose words 0 and 1 are given, by incident (word 2).
    std::vector<std::pair<int, int>> Markers(uint32_t tag, uint16_t w0, uint16_t w1) {
        // Pairs come out in the order of the records map. The callers compare them with lists in
        // rising incident order, so this relies on the map sorting records of equal tag and words
        // 0 and 1 by word 2.
        std::vector<std::pair<int, int>> out;
        for (const auto& [id, bytes] : Doc().records)
            if (id.tag == tag && id.Word(0) == w0 && id.Word(1) == w1) out.push_back({int16_t(id.Word(2)), bytes[0]});
        return out;
    }
};

// With markers 10, 11, 12, 13 at incidents 0 to 3, deleting incident 1 removes 11 and must leave
// 10 at 0, 12 at 1 and 13 at 2.
TEST_F(IncidentTest, TheIncidentsAboveADeletedDetailMoveDown) {
    struct Row {
        const char* what;
        uint32_t tag;
        Key first;  // the key of incident 0; records at incidents 0 to 3 hold markers 10 to 13
        int deleted;
        std::vector<std::pair<int, int>> left;
    };
    // The rows delete from the middle, the end and the start of the run. Entry 70000 is above
    // 65535, so its key uses both entry words: 70000 = 1 * 65536 + 4464 gives word 0 = 4464 and
    // word 1 = 1.
    const Row rows[] = {
        {"articulations of entry 70000", 0x6564494Du, EntryKey(70000u, 0), 1, {{0, 10}, {1, 12}, {2, 13}}},
        {"tuplets of entry 9", 0x45035450u, EntryKey(9u, 0), 3, {{0, 10}, {1, 11}, {2, 12}}},
        {"MIDI expressions of staff 3 in measure 2", 0x64744D45u, Key(3, 2, 0), 0, {{0, 11}, {1, 12}, {2, 13}}},
    };
    for (const Row& r : rows) {
        // Takes the key apart into its words again, so that words 0 and 1 can be reused while word
        // 2 runs through the incidents.
        uint16_t w[4];
        std::memcpy(w, r.first.bytes, 8);
        for (int i = 0; i < 4; ++i) Put(r.tag, Key(int16_t(w[0]), int16_t(w[1]), int16_t(i)), uint8_t(10 + i));
        // Records of the next entry (or cell) and of another tag are not moved.
        Put(r.tag, Key(int16_t(w[0] + 1), int16_t(w[1]), 2), 20);
        // Both bystanders sit at incident 2, above the deleted one in the first and third rows. A
        // host that matched too few of the key's words, or ignored the tag, would move them to 1.
        Put(0x54535444u, Key(int16_t(w[0]), int16_t(w[1]), 2), 30);
        ASSERT_EQ(host_FX_DeleteEData(r.tag, Key(int16_t(w[0]), int16_t(w[1]), int16_t(r.deleted)), kV), 1) << r.what;
        EXPECT_EQ(Markers(r.tag, w[0], w[1]), r.left) << r.what;
        EXPECT_EQ(Markers(r.tag, uint16_t(w[0] + 1), w[1]), (std::vector<std::pair<int, int>>{{2, 20}})) << r.what;
        EXPECT_EQ(Markers(0x54535444u, w[0], w[1]), (std::vector<std::pair<int, int>>{{2, 30}})) << r.what;
    }
}

// Here the number is in word 1 and must stay as it is after a deletion, leaving a gap at 0.
TEST_F(IncidentTest, AnExpressionIsNoDetailAndKeepsItsNumbers) {
    for (int i = 0; i < 3; ++i) Put(0x534F4459u, Key(2, int16_t(i)), uint8_t(10 + i));
    ASSERT_EQ(host_FX_DeleteEData(0x534F4459u, Key(2, 0), kV), 1);
    int left = 0;
    for (const auto& [id, bytes] : Doc().records)
        if (id.tag == 0x534F4459u) left += (id.Word(1) == 1 && bytes[0] == 11) + (id.Word(1) == 2 && bytes[0] == 12);
    // One is counted for marker 11 still at number 1 and one for marker 12 still at number 2. Had
    // the records moved down, number 1 would hold 12 and number 2 nothing, giving 0.
    EXPECT_EQ(left, 2);
}

// Checks the collection in memory against the host. If destroying an item renumbered the host's
// records but not the remaining items, the item holding marker 12 would still say incident 2,
// where the host now has 13.
TEST_F(IncidentTest, ACollectionThatDestroysAnItemMatchesTheHostAfterwards) {
    Build().Staves({2}).Measures(1).Notes({2, 1, 0}, 0, 1024, {0});
    EXENTRY& record = Doc().frames[{2, 1, 0}].entries[0];
    for (int i = 0; i < 4; ++i) Put(0x6564494Du, EntryKey(record.entryNumber, int16_t(i)), uint8_t(10 + i));
    // The note entry is given a copy, so the test's object does not point into the document's
    // frame.
    EXENTRY copy = record;
    FCNoteEntry entry(&copy, nullptr);
    FCArticulations all;
    all.SetNoteEntry(&entry);
    all.LoadAll();
    ASSERT_EQ(all.GetCount(), 4);
    EXPECT_TRUE(all.DestroyItemAt(1));
    // Each item's incident names the host's record that holds its bytes.
    ASSERT_EQ(all.GetCount(), 3);
    // Marker 11 belonged to the item at index 1, the one destroyed.
    const int markers[] = {10, 12, 13};
    for (int i = 0; i < 3; ++i) {
        FCArticulation* a = all.GetItemAt(i);
        EXPECT_EQ(short(a->KeyWord(2)), i);
        // A second object loads the same incident from the host, so the bytes stored there can be
        // compared with those the collection's item holds.
        FCArticulation fresh;
        fresh.SetNoteEntry(&entry);
        ASSERT_TRUE(fresh.Load(record.entryNumber, short(i)));
        EXPECT_EQ(static_cast<const uint8_t*>(fresh.GetDataPtr())[0], markers[i]) << i;
        EXPECT_EQ(static_cast<const uint8_t*>(a->GetDataPtr())[0], markers[i]) << i;
    }
}

// A record of no bytes (only a document planted by hand holds one) loads as 0 bytes copied.
TEST_F(ContractTest, AnEmptyRecordLoadsAsNoBytes) {
    // Indexing the map is enough to create the record: a missing key gets an empty vector. The 4
    // is word 0, matching the key of the load below.
    Doc().records[host::MakeRecordId(0x7478626Cu, 4)];
    // Starts above 0, so the 0 found afterwards must have been written by the host. The load still
    // returns 1, since an empty record is found and not missing.
    int32_t size = 16;
    EXPECT_EQ(host_FX_LoadEData(0x7478626Cu, Key(int16_t(4)), Buffer(), &size, kV), 1);
    EXPECT_EQ(size, 0);
}

}  // namespace
