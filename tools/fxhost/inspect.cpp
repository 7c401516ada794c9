/*
 * Loads a score or a snapshot into the host's current document and prints what the plug-in
 * framework reads from it as one JSON object. Arguments are parsed first, then the document is
 * loaded, and only then are the selected ranges settled against its size. The framework objects
 * are given no document, so they depend on that loaded state. Staves are walked before entries,
 * expressions and tuplets, because the staff numbers gathered there address the cells of the later
 * walks. The JSON is written in one go at the end, so an input error leaves the output empty.
 */
#include "tools/fxhost/inspect.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "abi/constants.h"

#include "framework/core/iterator_handler.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/note_entry_cell.h"
#include "framework/entries/region.h"
#include "framework/score/articulation.h"
#include "framework/score/key_signature.h"
#include "framework/score/measure.h"
#include "framework/score/staff.h"
#include "framework/score/tuplet.h"
#include "framework/text/expression.h"
#include "framework/text/measure_number_region.h"
#include "framework/text/string.h"
#include "framework/text/text_expression_def.h"
#include "host/builder.h"
#include "host/cp1252.h"
#include "host/host.h"
#include "host/musicxml/musicxml.h"
#include "plugin/entry_points.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/load.h"
#include "tools/fxhost/selection.h"

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using Json = nlohmann::ordered_json;

std::string Text(const FCString& text) {
    // The characters are copied into the returned string before the local copy goes. Unlike Utf8,
    // this converts no code page, so bytes that are not UTF-8 are left for the final dump to
    // replace.
    FCString copy(text);
    return copy.GetCString();
}

// One measure as the framework reads it: its record through FCMeasure, with its key and time
// signature.
Json MeasureJson(int number, FCMeasureNumberRegions& regions) {
    Json j;
    j["measure"] = number;
    FCString shown;
    // The number shown can differ from the position in the file, so both are reported. The regions
    // come from the caller, which loads them once for all measures.
    regions.CalcMeasureNumber(number, &shown);
    j["number"] = Text(shown);
    FCMeasure measure;
    // A null key stands for two cases below: the measure record did not load, or it gave no key
    // signature.
    FCKeySignature* key = measure.Load(static_cast<unsigned short>(number)) ? measure.GetKeySignature() : nullptr;
    FCString text;
    if (key) {
        j["keyWord"] = key->GetKeyWord();
        key->MakeString(&text);
        j["key"] = Text(text);
    } else {
        j["keyWord"] = nullptr;
        j["key"] = nullptr;
    }
    // The time signature is asked for only when there is a key, so a record that failed to load is
    // not read.
    if (FCTimeSignature* time = key ? measure.GetTimeSignature() : nullptr) {
        time->MakeString(&text);
        j["time"] = Text(text);
    } else {
        j["time"] = nullptr;
    }
    // Without a key the barline codes are written as null, so a reader can tell missing data from
    // a code of 0.
    if (key) {
        j["barline"] = int(measure.GetBarline());
        j["leftBarline"] = int(measure.GetLeftBarline());
    } else {
        j["barline"] = nullptr;
        j["leftBarline"] = nullptr;
    }
    return j;
}

// The host's 8-bit text (Windows-1252) as UTF-8.
std::string Utf8(FCString* text) { return host::Cp1252ToUtf8(text->GetCString()); }

// One staff as FCStaff reads it: its full name with and without tags and its transposition.
Json StaffJson(int slot, FCStaff* staff) {
    // Both Create calls hand back strings that are deleted here, hence the unique_ptrs.
    std::unique_ptr<FCString> raw(staff->CreateFullNameString());
    std::unique_ptr<FCString> trimmed(staff->CreateTrimmedFullNameString());
    Json j;
    // The slot is the staff's place counted from the top, not the framework's staff number, which
    // this object does not show.
    j["staff"] = slot;
    j["fullName"] = Utf8(trimmed.get());
    j["rawFullName"] = Utf8(raw.get());
    j["transposeInterval"] = staff->GetTransposeInterval();
    j["transposeAlteration"] = staff->GetTransposeAlteration();
    return j;
}

// Collects the expressions of a region walk with their definitions' texts, tags trimmed.
class ExpressionCollector : public FCIteratorHandler {
public:
    explicit ExpressionCollector(int slot) : slot_(slot) {}
    bool Iterate(__FCBase* object) override {
        // The cast is unchecked, so this handler may be given only to a walk that visits
        // expressions. The other collectors have the same rule for their own type.
        auto* expression = static_cast<FCExpression*>(object);
        Json j;
        j["measure"] = expression->GetMeasure();
        // The caller walks one cell per collector, so the slot fixed at construction holds for
        // each expression found.
        j["staff"] = slot_;
        j["position"] = expression->GetMeasurePos();
        j["definition"] = expression->GetDefinitionNumber();
        std::unique_ptr<FCTextExpressionDef> def(expression->CreateTextExpressionDef());
        if (def) {
            std::unique_ptr<FCString> text(def->CreateTextString());
            // The font tags are trimmed from the string itself, so this must come before the
            // conversion to UTF-8.
            text->TrimEnigmaFontTags();
            j["text"] = Utf8(text.get());
        } else {
            // An expression without a loadable definition is still listed, with a null text.
            j["text"] = nullptr;
        }
        expressions.push_back(std::move(j));
        return true;
    }
    Json expressions = Json::array();

private:
    int slot_;
};

// Collects the staves of a region walk, in slot order from the first slot.
class StaffCollector : public FCIteratorHandler {
public:
    explicit StaffCollector(int firstSlot) : slot_(firstSlot) {}
    bool Iterate(__FCBase* object) override {
        auto* staff = static_cast<FCStaff*>(object);
        // Both lists grow together, so index i in either is slot firstSlot + i. For --staves 3-5,
        // numbers[0] is the staff number at slot 3.
        numbers.push_back(staff->GetItemNo());
        // The slot is counted rather than read from the staff, so it is right only while the walk
        // visits staves from the top without gaps.
        staves.push_back(StaffJson(slot_++, staff));
        return true;
    }
    std::vector<int> numbers;  // staff numbers, slot by slot
    Json staves = Json::array();

private:
    int slot_;
};

// A note through the pitch operations, named in the key of its measure.
Json NoteJson(FCNote* note, FCKeySignature* key) {
    FCString name;
    // The name depends on the key, so the caller must pass the key of the measure that holds the
    // note.
    note->GetString(&name, key, false);
    Json j;
    j["displacement"] = note->GetDisplacement();
    j["raiseLower"] = note->GetRaiseLower();
    j["name"] = Text(name);
    const char letter = note->CalcPitchChar();
    // A zero character becomes an empty string; building a string from it would put a NUL
    // character into the JSON.
    j["letter"] = letter ? std::string(1, letter) : std::string();
    j["alteration"] = note->CalcPitchRaiseLower();
    j["octave"] = note->GetOctave(key);
    j["actualDisplacement"] = note->CalcActualDisplacement();
    return j;
}

// The entry's articulations: each one's definition number and the main symbol character of
// that definition (null when the definition does not load).
Json ArticulationsJson(FCNoteEntry* entry) {
    Json list = Json::array();
    FCArticulations articulations;
    // The entry must be set before LoadAll, as it tells the collection whose articulations to
    // load.
    articulations.SetNoteEntry(entry);
    articulations.LoadAll();
    for (int i = 0; i < articulations.GetCount(); ++i) {
        FCArticulation* articulation = articulations.GetItemAt(i);
        std::unique_ptr<FCArticulationDef> def(articulation->CreateArticulationDef());
        Json j;
        j["definition"] = articulation->GetID();
        // A definition that did not load shows as a data size of 0 here, and the articulation is
        // still listed by its number.
        if (def->GetDataSize() > 0)
            j["character"] = def->GetMainSymbolChar();
        else
            j["character"] = nullptr;
        list.push_back(std::move(j));
    }
    return list;
}

// Collects the tuplets of a region walk: where each starts, its counts from the host's first
// bytes of the record, and its style codes.
class TupletCollector : public FCIteratorHandler {
public:
    explicit TupletCollector(int slot) : slot_(slot) {}
    bool Iterate(__FCBase* object) override {
        auto* tuplet = static_cast<FCTuplet*>(object);
        FCNoteEntry* entry = tuplet->GetNoteEntry();
        EDTTupletRatio ratio;
        // The counts lie in raw record bytes. Copying them into a struct avoids the alignment and
        // aliasing trouble of casting the pointer.
        std::memcpy(&ratio, tuplet->Record().uninterpreted, sizeof ratio);
        Json j;
        j["measure"] = entry->GetMeasure();
        j["staff"] = slot_;
        // Frames count layers from 0 and the output from 1, so layer index 0 is written as 1, and
        // 0 means the entry has no frame.
        j["layer"] = entry->GetFrame() ? entry->GetFrame()->layer + 1 : 0;
        j["position"] = entry->GetMeasurePos();
        j["actual"] = ratio.actualCount;
        j["normal"] = ratio.normalCount;
        j["placement"] = int(tuplet->GetPlacementMode());
        j["numberStyle"] = int(tuplet->GetNumberStyle());
        j["shape"] = int(tuplet->GetShapeStyle());
        tuplets.push_back(std::move(j));
        return true;
    }
    Json tuplets = Json::array();

private:
    int slot_;
};

// Every entry of a cell (the staff number at a slot), layers in order and each layer's entries
// by position.
void AddEntries(int measure, int slot, int staff, Json& entries) {
    // The key is a local object, so NoteJson gets a valid pointer even when the measure does not
    // load or has no key of its own; it then keeps its default state.
    FCKeySignature key;
    FCMeasure record;
    if (record.Load(static_cast<unsigned short>(measure)))
        if (FCKeySignature* own = record.GetKeySignature()) key.SetKeyWord(own->GetKeyWord());
    // The cell is addressed by staff number, while the JSON shows the slot, which is why the
    // function takes both.
    FCNoteEntryCell cell(measure, staff, FX_LAYERS_ALL);
    // A cell that does not load adds nothing, and the entries of other cells are unaffected.
    if (!cell.Load()) return;
    for (int i = 0; i < cell.GetCount(); ++i) {
        FCNoteEntry* entry = cell.GetItemAt(i);
        Json j;
        j["measure"] = measure;
        j["staff"] = slot;
        j["layer"] = entry->GetFrame() ? entry->GetFrame()->layer + 1 : 0;
        j["position"] = entry->GetMeasurePos();
        j["duration"] = entry->GetDuration();
        j["rest"] = entry->IsRest();
        // No separate grace flag is read: a duration of 0 is what counts as grace here.
        j["grace"] = entry->GetDuration() == 0;
        Json notes = Json::array();
        // A rest keeps an empty notes array, so the field is present for every entry.
        if (entry->IsNote())
            for (int n = 0; n < entry->GetCount(); ++n) notes.push_back(NoteJson(entry->GetItemAt(n), &key));
        j["notes"] = std::move(notes);
        j["articulations"] = ArticulationsJson(entry);
        entries.push_back(std::move(j));
    }
}

}  // namespace

const char* InspectHelp() {
    return "usage: fxhost inspect IN [--measures A[-B]] [--staves A[-B]]\n\n"
           "Prints one JSON document describing the score as the plug-in's framework reads it\n"
           "through the host: \"measures\" holds one object per selected measure with its key word,\n"
           "key, time signature, barline codes and the number it shows; \"staves\" one object per selected staff with "
           "its\n"
           "full name and transposition; \"entries\" one object per entry, measure by measure and\n"
           "staff by staff, with every note's name in the key of its measure; \"expressions\" one object per\n"
           "expression (words and rehearsal marks) with its measure, staff, position, definition and text. Measures "
           "are counted 1, 2, ... in file "
           "order,\n"
           "staves from the top of the score. Each entry lists its articulations (definition and symbol\n"
           "character); \"tuplets\" holds one object per tuplet that starts in the selection, with its\n"
           "place, its actual and normal counts and its placement, number style and shape codes.\n"
           "IN may also be a document snapshot (.json, as 'fxhost convert' and the host program write).\n"
           "docs/user-guide.md describes every field.\n";
}

namespace {

// The inspection, or the usage or input error that stops it.
host::Done Inspect(const std::vector<std::string>& args, std::ostream& out) {
    std::string in;
    Range measures, staves;
    // args[0] is the command name, so reading starts at 1.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--measures" || a == "--staves") {
            // The value is the next argument, and ++i below consumes it. With "inspect", "a.xml",
            // "--measures", i is 2 and the size 3, so the message is given instead of a read past
            // the end.
            if (i + 1 >= args.size()) return host::Fail(a + " needs a value");
            host::Result<Range> range = ParseRange(a, args[++i]);
            if (!range) return range.TakeError();
            (a == "--measures" ? measures : staves) = *range;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // A lone "-" does not come here; it is taken as the input name.
            return host::Fail("unknown option " + a + " for inspect");
        } else if (in.empty()) {
            in = a;
        } else {
            return host::Fail("unexpected argument \"" + a + "\"");
        }
    }
    if (in.empty()) return host::Fail("no input file given");

    host::Document& d = host::TheHost().Current();
    if (EndsWith(in, ".json")) {
        // A snapshot (written by convert or by the host program) gives the document and the
        // layers the host shows.
        if (host::Done read = ReadSnapshotFile(in, host::TheHost(), d, nullptr); !read) return read;
    } else {
        // The score object is needed only until its layer count is copied to the host; the rest of
        // the function works from `d`.
        mx::Score score;
        if (host::Done loaded = ReadScore(in, score, d); !loaded) return loaded;
        // The host shows as many layers as the score's fullest staff needs, as for the commands.
        host::TheHost().maxLayers = score.layers;
        // The list has one true per layer, so a score with 2 layers gives two shown layers. It
        // must follow ReadScore, which supplies the count.
        host::TheHost().shownLayers.assign(size_t(score.layers), true);
    }
    // Resolving needs the real counts, so it must follow loading. The loops below use first and
    // last as inclusive bounds.
    if (host::Done r = Resolve(measures, d.MeasureCount(), "measures", in); !r) return r;
    if (host::Done r = Resolve(staves, int(d.globalList.size()), "staves", in); !r) return r;
    FinaleExtensionVersion(kHostVersion);  // as the host tells the plug-in before any call

    Json doc;
    doc["file"] = in;
    doc["measureCount"] = d.MeasureCount();
    doc["staffCount"] = d.globalList.size();
    // These are the resolved ranges, not the typed text. The inner pairs become arrays, so
    // measures 1 to 8 appear as [1, 8].
    doc["selection"] = {{"measures", {measures.first, measures.last}}, {"staves", {staves.first, staves.last}}};
    FCMeasureNumberRegions regions;
    // Loaded once, before the measure loop, since each measure's shown number is worked out from
    // these regions.
    regions.LoadAll();
    Json list = Json::array();
    for (int m = measures.first; m <= measures.last; ++m) list.push_back(MeasureJson(m, regions));
    doc["measures"] = std::move(list);

    FCMusicRegion region(nullptr);
    // The region is given in slots from the top and in measures, both ends included, with the
    // starting corner first.
    const EREGION selection = host::MakeRegion(int16_t(staves.first), int16_t(measures.first), 0, int16_t(staves.last),
                                               int16_t(measures.last));
    region.SetEnigmaRegion(&selection);
    StaffCollector collector(staves.first);
    region.ForEachStaff(&collector);
    // Only the JSON part is moved out; collector.numbers stays intact and drives the three walks
    // below.
    doc["staves"] = std::move(collector.staves);
    Json entries = Json::array();
    // Measures are the outer loop, so the list runs measure by measure and, within each, from the
    // top staff down. The expressions and tuplets follow the same order.
    for (int m = measures.first; m <= measures.last; ++m)
        for (size_t i = 0; i < collector.numbers.size(); ++i)
            AddEntries(m, staves.first + int(i), collector.numbers[i], entries);
    doc["entries"] = std::move(entries);
    Json expressions = Json::array();
    FCBrowserExpressions browser;
    for (int m = measures.first; m <= measures.last; ++m)
        for (size_t i = 0; i < collector.numbers.size(); ++i) {
            FCCell cell(m, collector.numbers[i]);
            // Each cell gets a fresh collector, so the slot stays right and nothing found in an
            // earlier cell is added twice.
            ExpressionCollector found(staves.first + int(i));
            browser.RegionIterateCellHandler(&cell, &found, &region);
            // The items are moved one by one because pushing the collected array itself would nest
            // it as a single element.
            for (Json& j : found.expressions) expressions.push_back(std::move(j));
        }
    doc["expressions"] = std::move(expressions);
    Json tuplets = Json::array();
    FCBrowserTuplets tupletBrowser;
    for (int m = measures.first; m <= measures.last; ++m)
        for (size_t i = 0; i < collector.numbers.size(); ++i) {
            FCCell cell(m, collector.numbers[i]);
            TupletCollector found(staves.first + int(i));
            // The same cell walk as for expressions, but with the tuplet browser, whose objects
            // TupletCollector casts to FCTuplet.
            tupletBrowser.RegionIterateCellHandler(&cell, &found, &region);
            for (Json& j : found.tuplets) tuplets.push_back(std::move(j));
        }
    doc["tuplets"] = std::move(tuplets);
    // With the replace handler, bytes that are not valid UTF-8, for example in the file name,
    // become replacement characters. The default handler would throw.
    out << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return {};
}

}  // namespace

// An error in the arguments or the score gives kBadInput and one that occurs while writing gives
// kFailed, so a script can tell them apart.
int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const host::Done done = Inspect(args, out);
    if (!done) {
        err << "fxhost: " << mx::Printable(done.error()) << "\n";
        return kBadInput;
    }
    // What could not be written (a closed standard output, a full disk) is no inspection.
    errno = 0;
    // Buffered text may not have reached its target yet, so a write error can first show at this
    // flush.
    out.flush();
    if (!out) {
        // The reason in parentheses appears only if errno was set after the reset above. A stream
        // that had already failed during the dump may leave it at 0, and then the message stands
        // without a reason.
        err << "fxhost: standard output: writing failed"
            << (errno ? " (" + std::string(std::strerror(errno)) + ")" : "") << "\n";
        return kFailed;
    }
    return kOk;
}

}  // namespace fxhost
