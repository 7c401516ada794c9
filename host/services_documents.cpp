// Documents and their parts, host edits, menu items, redraws, the document window and scrolling.
// Everything a plug-in asks here is recorded in the host (host.h) so that tests can see it.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/contract.h"
#include "host/host.h"
#include "host/services.h"

using host::TheHost;
using host::contract::RequirePointer;
using host::contract::RequireRange;

extern "C" {

// Lets a plug-in walk and switch documents and parts, group changes into edits that can be
// cancelled, and ask for menu items, redraws and scrolling. The part, edit, redraw, window and
// scroll calls act on the current document, so a plug-in that wants another one must switch first.
// Open edits form a stack: starting one pushes a snapshot of the document, and ending or
// cancelling pops the newest, so each start needs one matching end or cancel. Finished edits, menu
// items, redraws and scrolls are appended to lists in the host once the call has been accepted.
int16_t WINAPI host_FX_GetCurrentEnigmaDocument(uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetCurrentEnigmaDocument", version);
    if (!TheHost().Enter("FX_GetCurrentEnigmaDocument")) return 0;
    return TheHost().Current().number;
}

int16_t WINAPI host_FX_SetCurrentEnigmaDocument(int32_t document, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_SetCurrentEnigmaDocument", version);
    if (!TheHost().EnterWith("FX_SetCurrentEnigmaDocument", [&] { return "document=" + std::to_string(document); }))
        return 0;
    return TheHost().SetCurrent(int16_t(document)) ? 1 : 0;
}

// Walks the documents in the host's list order: 0 asks for the first, and each answer is passed
// back in to get the next. With documents 1, 2 and 5 the answers are 1, 2, 5 and then 0.
int16_t WINAPI host_FX_GetNextEnigmaDocument(int32_t document, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetNextEnigmaDocument", version);
    if (!TheHost().Enter("FX_GetNextEnigmaDocument")) return 0;
    const auto& docs = TheHost().Documents();
    if (document == 0) return docs.empty() ? 0 : docs.front()->number;
    // Written as i + 1 < size() because size() - 1 would wrap around on an empty list. The last
    // document is never compared, so it and an unknown number both end in 0.
    for (size_t i = 0; i + 1 < docs.size(); ++i)
        if (docs[i]->number == document) return docs[i + 1]->number;
    return 0;
}

int16_t WINAPI host_FX_GetDocumentPath(int32_t document, char* path, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetDocumentPath", version);
    const auto arguments = [&] { return "document=" + std::to_string(document); };
    RequirePointer("FX_GetDocumentPath", path, "path buffer", arguments);
    if (!TheHost().EnterWith("FX_GetDocumentPath", arguments) || !path) return 0;
    const host::Document* d = TheHost().Find(int16_t(document));
    // For an unknown document the caller's buffer is left untouched.
    if (!d) return 0;
    // The caller's buffer holds FX_DOCUMENT_PATH_SIZE bytes: a longer path is cut.
    const size_t n = std::min(d->path.size(), size_t(FX_DOCUMENT_PATH_SIZE - 1));
    std::memcpy(path, d->path.data(), n);
    // The copy brings no terminator of its own; n is at most one less than the buffer size, so
    // this byte always fits.
    path[n] = '\0';
    return 1;
}

int16_t WINAPI host_FX_GetCurrentPartID(uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetCurrentPartID", version);
    // A refusal gives -1 here, not 0 as in the setter below, so callers must test for -1.
    if (!TheHost().Enter("FX_GetCurrentPartID")) return -1;
    return TheHost().Current().currentPart;
}

int16_t WINAPI host_FX_SetCurrentPartID(int32_t part, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_SetCurrentPartID", version);
    if (!TheHost().EnterWith("FX_SetCurrentPartID", [&] { return "part=" + std::to_string(part); })) return 0;
    host::Document& d = TheHost().Current();
    // The part is looked up before it is stored, so a failed call leaves the current part as it
    // was.
    if (!d.FindPart(int16_t(part))) return 0;
    d.currentPart = int16_t(part);
    return 1;
}

// The given part need not exist, as only the order of the IDs counts. With parts 0, 2 and 5,
// passing -1 gives 0, passing 3 gives 5, and passing 5 gives -1, which ends the walk.
int16_t WINAPI host_FX_GetNextPartID(int32_t part, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetNextPartID", version);
    if (!TheHost().Enter("FX_GetNextPartID")) return -1;
    // Parts are kept in ID order: the next one is the first with a larger ID.
    for (const host::Part& p : TheHost().Current().parts)
        if (p.id > part) return p.id;
    return -1;
}

const char* WINAPI host_FX_GetPartName(int32_t part, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetPartName", version);
    if (!TheHost().EnterWith("FX_GetPartName", [&] { return "part=" + std::to_string(part); })) return nullptr;
    const host::Part* p = TheHost().Current().FindPart(int16_t(part));
    if (!p) return nullptr;
    // The name is copied into a host field, so the returned pointer does not depend on the part
    // itself. The next successful call overwrites that field, so a caller who needs two names must
    // copy the first before asking for the second.
    TheHost().partNameReply = p->name;
    return TheHost().partNameReply.c_str();
}

uint32_t WINAPI host_FX_StartFinaleEdit(const char* name, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_StartFinaleEdit", version);
    RequirePointer("FX_StartFinaleEdit", name, "undo name", [] { return ""; });
    if (!TheHost().Enter("FX_StartFinaleEdit", name ? name : "")) return 0;
    // The snapshot is the whole current document, taken before the plug-in changes anything. Edits
    // may nest, and each keeps its own snapshot.
    TheHost().openEdits.push_back({name ? name : "", TheHost().Current()});
    return 1;
}

int16_t WINAPI host_FX_EndFinaleEdit(uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_EndFinaleEdit", version);
    host::contract::Require("FX_EndFinaleEdit", !TheHost().openEdits.empty(), "an edit is open", [] { return ""; });
    if (!TheHost().Enter("FX_EndFinaleEdit")) return 0;
    auto& edits = TheHost().openEdits;
    // Tested again after the contract check, because back() and pop_back() on an empty vector are
    // undefined.
    if (edits.empty()) return 0;
    // The document number comes from the snapshot, so the edit is booked to the document it
    // started on even if another is current now. The last value counts the edits still open around
    // this one: with two open, the inner one records 1 and the outer one then records 0. It is
    // computed before the pop, hence the - 1.
    TheHost().closedEdits.push_back({edits.back().name, edits.back().before.number, true, int(edits.size()) - 1});
    edits.pop_back();
    return 1;
}

void WINAPI host_FX_CancelFinaleEdit(uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_CancelFinaleEdit", version);
    host::contract::Require("FX_CancelFinaleEdit", !TheHost().openEdits.empty(), "an edit is open", [] { return ""; });
    if (!TheHost().Enter("FX_CancelFinaleEdit")) return;
    auto& edits = TheHost().openEdits;
    if (edits.empty()) return;
    // This reference points into the vector, so everything needed from the edit must be read
    // before pop_back at the end.
    host::Host::OpenEdit& edit = edits.back();
    // The document goes back to what it held when the edit started; its window and current
    // part are the view's, not the edit's, and stay.
    if (host::Document* d = TheHost().Find(edit.before.number)) {
        // Window and part are set aside first because the assignment below overwrites the whole
        // document. A scroll or part change made during the edit therefore survives the cancel,
        // while a selection set during it is undone.
        const host::Window window = d->window;
        const int16_t part = d->currentPart;
        *d = edit.before;
        d->window = window;
        d->currentPart = part;
    }
    // Recorded and popped even when the document can no longer be found, so the stack stays in
    // step with the plug-in's calls. The false marks a cancelled edit, where FX_EndFinaleEdit
    // stores true.
    TheHost().closedEdits.push_back({edit.name, edit.before.number, false, int(edits.size()) - 1});
    edits.pop_back();
}

int16_t WINAPI host_FX_ExecuteMenuItem(int32_t item, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_ExecuteMenuItem", version);
    if (!TheHost().EnterWith("FX_ExecuteMenuItem", [&] { return "item=" + std::to_string(item); })) return 0;
    // Only items registered in menuItems succeed; any other returns 0 and is not added to the
    // executed list.
    if (!TheHost().menuItems.count(item)) return 0;
    TheHost().executedMenuItems.push_back(item);
    return 1;
}

int16_t WINAPI host_FX_RedrawMusic(EREGION* region, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_RedrawMusic", version);
    RequirePointer("FX_RedrawMusic", region, "region", [] { return ""; });
    if (!TheHost().Enter("FX_RedrawMusic") || !region) return 0;
    // The region is stored by value with the document's number, so the caller may reuse its record
    // afterwards.
    TheHost().redraws.push_back({TheHost().Current().number, *region});
    return 1;
}

int16_t WINAPI host_FX_GetCurrentWindowInfo(EXWINDOWINFO* info, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_GetCurrentWindowInfo", version);
    RequirePointer("FX_GetCurrentWindowInfo", info, "window-information record", [] { return ""; });
    if (info) {
        // The record is viewed as plain bytes so that the check covers its whole leading area,
        // whatever fields lie there. It must run before the fields are filled in below, and only
        // for a non-null record.
        const auto* area = reinterpret_cast<const uint8_t*>(info);
        host::contract::Require("FX_GetCurrentWindowInfo",
                                std::all_of(area, area + FX_WINDOWINFO_CLEARED, [](uint8_t b) { return b == 0; }),
                                "the record's first 260 bytes cleared", [] { return ""; });
    }
    if (!TheHost().Enter("FX_GetCurrentWindowInfo") || !info) return 0;
    const host::Window& w = TheHost().Current().window;
    info->documentWindow = w.handle;
    info->reserved264 = 0;
    info->pageView = w.pageView ? 1 : 0;
    info->zoom = w.zoom;
    info->page = w.page;  // filled in scroll view too
    info->reserved274 = 0;
    return 1;
}

int16_t WINAPI host_FX_ScrollTo(int32_t measure, int32_t staff, uint32_t version) {
    const host::ServiceScope scope;
    host::contract::RequireInterfaceVersion("FX_ScrollTo", version);
    const auto arguments = [&] { return "measure=" + std::to_string(measure) + " staff=" + std::to_string(staff); };
    RequireRange("FX_ScrollTo", measure, 1, 0x7FFF, "the measure", arguments);
    // Staff 0 is out of range here, unlike in FX_GetMeasureDuration, because the window needs an
    // actual staff to move to.
    RequireRange("FX_ScrollTo", staff, 1, 0x7FFF, "the staff", arguments);
    if (!TheHost().EnterWith("FX_ScrollTo", arguments)) return 0;
    host::Document& d = TheHost().Current();
    // The window moves only to a place the document has.
    if (measure < 1 || measure > d.MeasureCount() || !d.HasStaff(staff)) return 0;
    // Reached only once both places are known to exist, so a refused scroll changes neither the
    // window nor the list of scrolls.
    d.window.measure = int16_t(measure);
    d.window.staff = int16_t(staff);
    TheHost().scrolls.push_back({d.number, int16_t(measure), int16_t(staff)});
    return 1;
}
}
