// The host's open documents and the parts of the current one, walked with each made current for
// the time of its handler call, and the undo block that wraps an edit in one named host edit.
#pragma once
#include <cstdint>

#include "abi/document_records.h"
#include "framework/core/collection.h"
#include "framework/text/string.h"

class FCIteratorHandler;

class FCDocument : public __FCBase {
public:
    explicit FCDocument(int16_t id = 0) : id_(id) {}

    const char* ClassName() const override { return "FCDocument"; }

    int16_t GetID() const { return id_; }
    // The document that was current before a scoped call on this one; 0 outside such a call.
    int16_t GetSavedDocument() const { return saved_; }
    // The document's path as the host gives it (held in the object; empty when the host gives
    // nothing). Never null.
    const char* GetPath();

private:
    friend class FCDocuments;
    int16_t id_;
    int16_t saved_ = 0;
    char path_[FX_DOCUMENT_PATH_SIZE] = {};
};

class FCDocuments : public __FCCollection {
public:
    const char* ClassName() const override { return "FCDocuments"; }

    // Every open document, in the host's order; the number of documents.
    int LoadAll();
    // Calls the handler for each document with that document current and a host edit named
    // `undoName` ("Plug-in Edit" when null) open around the call; the document that was current
    // before is current again after each call. A document that cannot be made current (or when
    // the current one cannot be told) is passed over without a call. The walk ends when the
    // handler returns false; the result is the number of calls that returned true.
    int ForEachWithScope(FCIteratorHandler* handler, const char* undoName);

    FCDocument* GetItemAt(int index) const { return static_cast<FCDocument*>(__FCCollection::GetItemAt(index)); }
};

class FCPart : public __FCBase {
public:
    FCPart(int16_t partID = 0, int16_t documentID = 0) : partID_(partID), documentID_(documentID) {}

    const char* ClassName() const override { return "FCPart"; }
    // The same part of the same document.
    bool IsIdentical(__FCBase* other) override;

    int16_t GetID() const { return partID_; }
    int16_t GetDocumentID() const { return documentID_; }
    // The part that was current before a scoped call on this one; -1 outside such a call.
    int16_t GetSavedPart() const { return savedPart_; }
    // The part's name from the host (hosts of version 0x10FFFFFF and below give a wrong name, so
    // they are not asked). Held in the part: the caller must not release it.
    FCString* GetName();

private:
    friend class FCParts;
    FCString name_;
    int16_t partID_;
    int16_t documentID_;
    int16_t savedPart_ = -1;
};

class FCParts : public __FCCollection {
public:
    const char* ClassName() const override { return "FCParts"; }

    // The parts of the current document, in the host's order; part 0 always comes first. The
    // number of parts.
    int LoadAll();
    // Calls the handler for each part; a part of the current document is made current for the
    // time of the call and the part current before is current again afterwards (when the host
    // cannot tell the current part, none is changed). The walk ends when the handler returns
    // false; the result is the number of calls that returned true.
    int ForEachWithScope(FCIteratorHandler* handler);
    // The collected part that is the host's current part of the current document; null if none.
    FCPart* GetCurrent() const;

    FCPart* GetItemAt(int index) const { return static_cast<FCPart*>(__FCCollection::GetItemAt(index)); }
};

// The edit an undo block runs: Run() makes it and says whether it is to stay.
class __FCUndoBlockHandler : public __FCBase {
public:
    const char* ClassName() const override { return "__FCUndoBlockHandler"; }
    // True keeps the edit, false discards it.
    virtual bool Run() = 0;
};

class FCUndoBlock : public __FCBase {
public:
    const char* ClassName() const override { return "FCUndoBlock"; }
    // Runs the handler inside one host edit named `name` ("Plug-in Edit" when null, the name the
    // document walk gives its edits; the host is never handed a null name): the edit is kept
    // when Run() returns true and cancelled when it returns false. False without calling the
    // handler when the host does not open the edit; otherwise the handler's result.
    bool Execute(__FCUndoBlockHandler* handler, FCString* name);
};
