// What the host requires of its callers. Every service checks its arguments through these
// helpers; a check that fails records a breach on the host (host.h: Host::breaches) and the
// service then goes on as it would have. The rules of one kind live in one place: the record
// families with their layouts (size and version) in one table, the pointer and range checks in
// one helper each.
#pragma once
#include <cstdint>
#include <string>

#include "abi/frame_records.h"

namespace host::contract {

// The text of a call's arguments, made only when a breach is recorded (services are on the
// command path, and most calls break nothing). Refers to the callable it is made from.
class Arguments {
public:
    template <typename Make>
    Arguments(const Make& make)  // NOLINT: made from any callable giving the text
        : object_(&make), call_([](const void* o) { return std::string((*static_cast<const Make*>(o))()); }) {}
    std::string operator()() const { return call_(object_); }

private:
    const void* object_;
    std::string (*call_)(const void*);
};

// The record services, by what they do with the size.
enum class RecordCall {
    Load,      // a buffer of *size bytes is filled
    SizeOnly,  // a load with a null buffer: only the size is asked
    Save,      // size bytes are handed in
    Create,    // the same, and key parts of -1 are the host's to choose
    Other,     // delete and stepping: no size
};

// The checks of one record call: the key (and for loads the size pointer, for stores the
// buffer) is given; the size fits a layout of the tag's family; the version is the one the
// family (in that layout) is exchanged under; an incident number is not negative except where
// the host is to choose it. `arguments` is the call's text in the call log.
void CheckRecordCall(const char* service, RecordCall call, uint32_t tag, const void* key, const void* buffer,
                     const int32_t* size, int32_t storeSize, uint32_t version, const Arguments& arguments);

// After a load found a record of `stored` bytes for a buffer of `capacity`: the buffer must
// take the whole record.
void CheckLoadTakesRecord(const char* service, int32_t capacity, int32_t stored, const Arguments& arguments);

// Whether the tag's records are detail records numbered by an incident in key word 2 (entry
// details: entry number in words 0-1; cell details: staff and measure): deleting one moves the
// incidents above it down by one.
bool IsIncidentDetailTag(uint32_t tag);

// The last argument of every service outside the record services: the caller's interface
// version, 0x0F000200 (the record services take the record's version instead).
void RequireInterfaceVersion(const char* service, uint32_t version);

// Any other condition of a call: true when it holds, else `rule` is recorded.
bool Require(const char* service, bool holds, const char* rule, const Arguments& arguments);

// A pointer the service needs (a buffer, a record, a text): true when it is given.
bool RequirePointer(const char* service, const void* pointer, const char* what, const Arguments& arguments);

// A number inside [low, high]: true when it is.
bool RequireRange(const char* service, long long value, long long low, long long high, const char* what,
                  const Arguments& arguments);

// A frame handed to a frame service: true when the host handed it out and has not taken it back.
// Otherwise records which of null, freed before or never handed out it is.
bool RequireLoadedFrame(const char* service, const EXTGF2005a* frame, bool freeing);

}  // namespace host::contract
