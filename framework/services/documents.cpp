#include "framework/services/documents.h"

#include <cstring>

#include "framework/core/iterator_handler.h"
#include "hostcall/fx_services.h"

namespace {

constexpr uint32_t kV = FX_FRAMEWORK_VERSION;
constexpr const char* kDefaultUndoName = "Plug-in Edit";
// Most bytes of a part name taken from the host (its text is read no further).
constexpr size_t kMaxPartName = 255;

}  // namespace

const char* FCDocument::GetPath() {
    std::memset(path_, 0, sizeof path_);
    FX_GetDocumentPath(id_, path_, kV);
    path_[sizeof path_ - 1] = '\0';  // a host that fills the whole buffer leaves no zero byte
    return path_;
}

int FCDocuments::LoadAll() {
    ClearAll();
    for (int16_t id = FX_GetNextEnigmaDocument(0, kV); id != 0; id = FX_GetNextEnigmaDocument(id, kV)) {
        // A host that names a document twice would otherwise be asked forever.
        for (int i = 0; i < GetCount(); ++i)
            if (GetItemAt(i)->GetID() == id) return GetCount();
        Add(new FCDocument(id));
    }
    return GetCount();
}

int FCDocuments::ForEachWithScope(FCIteratorHandler* handler, const char* undoName) {
    if (!handler) return 0;
    int count = 0;
    for (int i = 0; i < GetCount(); ++i) {
        FCDocument* document = GetItemAt(i);
        if (!document) continue;
        // The handler works on the current document: a document that cannot be made current,
        // or whose predecessor could not be restored, is not handed to it.
        document->saved_ = FX_GetCurrentEnigmaDocument(kV);
        if (document->saved_ == 0 || !FX_SetCurrentEnigmaDocument(document->id_, kV)) {
            document->saved_ = 0;
            continue;
        }
        // The walk goes on also when the host refuses the edit; an edit it did not open is not
        // ended (that would end an edit around this walk).
        const bool edit = FX_StartFinaleEdit(undoName ? undoName : kDefaultUndoName, kV) != 0;
        if (!edit) ForgetRefusedFinaleEdit();
        const bool more = handler->Iterate(document);
        if (edit) FX_EndFinaleEdit(kV);
        FX_SetCurrentEnigmaDocument(document->saved_, kV);
        document->saved_ = 0;
        if (!more) break;
        ++count;
    }
    return count;
}

bool FCPart::IsIdentical(__FCBase* other) {
    auto* part = dynamic_cast<FCPart*>(other);
    return part && part->partID_ == partID_ && part->documentID_ == documentID_;
}

FCString* FCPart::GetName() {
    if (RunningFinaleVersion > FX_VERSION_BELOW_17) {
        const char* text = FX_GetPartName(partID_, kV);
        if (!text) {
            name_.SetCString("");
        } else {
            // The host's text is read within a bound, also when it lacks its zero byte there.
            char bounded[kMaxPartName + 1];
            size_t n = 0;
            while (n < kMaxPartName && text[n] != '\0') {
                bounded[n] = text[n];
                ++n;
            }
            bounded[n] = '\0';
            name_.SetCString(bounded);
        }
    } else {
        name_.SetCString("Not available (due to a bug)");
    }
    return &name_;
}

int FCParts::LoadAll() {
    ClearAll();
    const int16_t document = FX_GetCurrentEnigmaDocument(kV);
    int16_t id = 0;
    for (;;) {
        Add(new FCPart(id, document));
        id = FX_GetNextPartID(id, kV);
        if (id == -1) break;
        // A host that names a part twice would otherwise be asked forever.
        for (int i = 0; i < GetCount(); ++i)
            if (GetItemAt(i)->GetID() == id) return GetCount();
    }
    return GetCount();
}

int FCParts::ForEachWithScope(FCIteratorHandler* handler) {
    if (!handler) return 0;
    int count = 0;
    for (int i = 0; i < GetCount(); ++i) {
        FCPart* part = GetItemAt(i);
        if (!part) continue;
        if (part->documentID_ == FX_GetCurrentEnigmaDocument(kV) && part->savedPart_ == -1) {
            // A part is made current only when the one current now is known, so that it can be
            // made current again afterwards.
            part->savedPart_ = FX_GetCurrentPartID(kV);
            if (part->savedPart_ != -1) FX_SetCurrentPartID(part->partID_, kV);
        }
        const bool more = handler->Iterate(part);
        if (part->savedPart_ != -1 && part->documentID_ == FX_GetCurrentEnigmaDocument(kV)) {
            FX_SetCurrentPartID(part->savedPart_, kV);
            part->savedPart_ = -1;
        }
        if (!more) break;
        ++count;
    }
    return count;
}

FCPart* FCParts::GetCurrent() const {
    if (GetCount() == 0) return nullptr;
    const int16_t part = FX_GetCurrentPartID(kV);
    const int16_t document = FX_GetCurrentEnigmaDocument(kV);
    for (int i = 0; i < GetCount(); ++i) {
        FCPart* p = GetItemAt(i);
        if (p && p->partID_ == part && p->documentID_ == document) return p;
    }
    return nullptr;
}

bool FCUndoBlock::Execute(__FCUndoBlockHandler* handler, FCString* name) {
    if (!handler) return false;
    if (!FX_StartFinaleEdit(name ? name->GetCString() : kDefaultUndoName, kV)) {
        ForgetRefusedFinaleEdit();
        return false;
    }
    if (handler->Run()) {
        FX_EndFinaleEdit(kV);
        return true;
    }
    FX_CancelFinaleEdit(kV);
    return false;
}
