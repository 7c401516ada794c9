#include "plugin/commands.h"

#include "framework/core/prefs.h"
#include "framework/entries/browser_region.h"
#include "framework/entries/note_entry.h"
#include "framework/entries/region.h"
#include "framework/services/ui.h"

const char* const kConcealRefusalMessage =
    "You must set the 'Allow rests to float' setting on the Beams page in the Document Options for "
    "this plug-in to work.";
const char* const kConcealRefusalTitle = "Setting Error";

bool FCConcealRestsChanger::Iterate(__FCBase* object) {
    auto* entry = static_cast<FCNoteEntry*>(object);
    if (!entry || !entry->GetRecord() || entry->IsNote()) return true;
    if (reveal_) {
        entry->MakeRest();
    } else {
        entry->MakeMovableRest();
        if (FCNote* first = entry->GetItemAt(0)) first->SetDisplacement(FX_CONCEALED_DISPLACEMENT);
    }
    return true;
}

int ApplyConcealRests(FCMusicRegion* region, bool reveal) {
    FCBrowserNoteEntries browser(false, 0);
    FCConcealRestsChanger changer(reveal);
    return browser.ForEachInRegion(&changer, region);
}

namespace {

// Whether the document lets rests float. Preferences that cannot be loaded give no answer,
// and concealing then refuses like a document that fixes its rests: nothing is changed on a
// guess about the document's settings.
bool RestsMayFloat() {
    FCMiscDocPrefs prefs;
    if (!prefs.Load(1)) return false;
    return !prefs.GetFixedRests();
}

}  // namespace

int32_t RunRestCommand(uint32_t window, int32_t command, const void* selection) {
    // A host that hands over no selection gets nothing done.
    if (!selection) return 0;
    const bool reveal = static_cast<int16_t>(command & 0xFFFF) == FX_COMMAND_REVEAL;
    if (!reveal && !RestsMayFloat()) {
        FCUI ui(window);
        ui.AlertError(kConcealRefusalMessage, kConcealRefusalTitle);
        return 0;
    }
    FCMusicRegion region(static_cast<const EREGION*>(selection));
    ApplyConcealRests(&region, reveal);
    return 1;
}
