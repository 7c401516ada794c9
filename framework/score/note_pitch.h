// Notes that hold a detached copy of a note record, and the collection of them that a note
// entry hands out (FCNoteEntry::CreateNotePitches).
#pragma once
#include "framework/entries/note_entry.h"

class FCNotePitch : public FCNote {
public:
    explicit FCNotePitch(const EXNOTE& record) : FCNote(0, &copy_, nullptr), copy_(record) {}
    FCNotePitch(const FCNotePitch&) = delete;
    FCNotePitch& operator=(const FCNotePitch&) = delete;
    const char* ClassName() const override { return "FCNotePitch"; }

private:
    EXNOTE copy_;
};

class FCNotePitches : public __FCCollection {
public:
    const char* ClassName() const override { return "FCNotePitches"; }
    ~FCNotePitches() override = default;
    FCNotePitch* GetItemAt(int index) const { return static_cast<FCNotePitch*>(__FCCollection::GetItemAt(index)); }
};
