#include "host/contract.h"

#include <cstdio>
#include <cstring>

#include "host/host.h"

namespace host::contract {

namespace {

// The version of every record whose family has no row below.
constexpr uint32_t kUsualVersion = 0x0F000200u;

// The record families the host knows, one row per layout: the tag (under the mask), the size in
// bytes (0: the size varies) and the version the layout is exchanged under (after the record
// services' own correction, which is what reaches the host). Rows of one family stand together;
// the first family whose tag matches is the tag's.
struct Layout {
    uint32_t tag;
    uint32_t mask;
    int32_t size;
    uint32_t version;
};
constexpr uint32_t kWhole = 0xFFFFFFFFu;
constexpr Layout kLayouts[] = {
    {0x534F4D53u, kWhole, 26, 0x0F000200u},   // 'SOMS' measure
    {0x534F4D53u, kWhole, 24, 0x09000000u},   //        its older layout
    {0x534F4953u, kWhole, 114, 0x0F000000u},  // 'SOIS' staff
    {0x534F4953u, kWhole, 102, 0x08000000u},  //        older layouts
    {0x534F4953u, kWhole, 66, 0x05000000u},
    {0x534F5343u, kWhole, 114, 0x0F000000u},  // 'SOSC' staff in effect at a position
    {0x534F5458u, kWhole, 26, 0x0F000200u},   // 'SOTX' text block
    {0x534F5458u, kWhole, 48, 0x08000000u},   //        its older layout
    {0x534F4D4Eu, kWhole, 196, 0x0F000200u},  // 'SOMN' measure number region
    {0x534F4D4Eu, kWhole, 88, 0x0A000000u},   //        its older layout
    {0x534F4454u, kWhole, 0, 0x0F000000u},    // 'SODT' text expression definition
    {0x534F4459u, kWhole, 24, 0x0F000200u},   // 'SODY' expression
    {0x53434154u, kWhole, 48, 0x0F000200u},   // 'SCAT' category definition
    {0x70666770u, kWhole, 66, 0x0D000000u},   // 'pfgp' general preferences
    {0x6564494Du, kWhole, 10, 0x0F000200u},   // 'edIM' articulation on an entry
    {0x4F044958u, kWhole, 48, 0x0F000200u},   // articulation definition
    {0x45035450u, kWhole, 30, 0x0F000200u},   // tuplet on an entry
    {0x67626366u, kWhole, 18, 0x0F000200u},   // 'gbcf' clef definition
    {0x64744D45u, kWhole, 10, 0x0F000200u},   // 'dtME' MIDI expression of a cell
    {0x6F744443u, kWhole, 2, 0x0F000200u},    // 'otDC' staff list element (four lists)
    {0x6F746463u, kWhole, 2, 0x0F000200u},    // 'otdc'
    {0x6F74494Fu, kWhole, 2, 0x0F000200u},    // 'otIO'
    {0x6F74696Fu, kWhole, 2, 0x0F000200u},    // 'otio'
    {0x53444746u, kWhole, 12, 0x08000000u},   // 'SDGF'
    {0x53444746u, kWhole, 10, 0x09000000u},   //        its 2004 layout
    {0x6F74444Fu, kWhole, 12, 0x08000000u},   // 'otDO' shape expression
    {0x6F74444Fu, kWhole, 34, 0x09000000u},   //        its 2004 layout
    // 'SOSS' and 0x4F025353, which the system does not use: every version the correction gives.
    {0x534F5353u, kWhole, 28, 0x0F000200u},
    {0x534F5353u, kWhole, 28, 0x0A000000u},
    {0x534F5353u, kWhole, 24, 0x06000000u},
    {0x534F5353u, kWhole, 22, 0x05000000u},
    {0x4F025353u, kWhole, 28, 0x0F000200u},
    {0x4F025353u, kWhole, 28, 0x0A000000u},
    {0x4F025353u, kWhole, 24, 0x06000000u},
    {0x4F025353u, kWhole, 22, 0x05000000u},
    {0x6F740000u, 0xFFFF0000u, 12, 0x0F000200u},  // 'ot..' the older 12-byte records
};

// Detail records numbered by an incident in key word 2.
constexpr uint32_t kIncidentDetailTags[] = {0x6564494Du, 0x45035450u, 0x64744D45u};

struct Family {
    const Layout* first = nullptr;  // null: an unknown tag (any size, the usual version)
    int count = 0;
    const Layout* begin() const { return first; }
    const Layout* end() const { return first + count; }
    bool Known() const { return count > 0; }
    bool Fixed() const { return Known() && first->size > 0; }
    const Layout* OfSize(int32_t size) const {
        for (const Layout& l : *this)
            if (l.size == size) return &l;
        return nullptr;
    }
};

Family FamilyOf(uint32_t tag) {
    Family f;
    for (const Layout& l : kLayouts) {
        if (f.Known()) {
            if (l.tag != f.first->tag || l.mask != f.first->mask) break;
            ++f.count;
        } else if ((tag & l.mask) == l.tag) {
            f.first = &l;
            f.count = 1;
        }
    }
    return f;
}

std::string Hex(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", unsigned(v));
    return text;
}

std::string Sizes(const Family& f) {
    std::string text;
    const Layout* previous = nullptr;  // layouts of one size stand together
    for (const Layout& l : f) {
        if (!previous || previous->size != l.size) text += (text.empty() ? "" : " or ") + std::to_string(l.size);
        previous = &l;
    }
    return text;
}

void CheckSize(const char* service, const Family& f, uint32_t tag, int32_t size, const Arguments& arguments) {
    if (size <= 0) {
        TheHost().RecordBreach(service, arguments(), "the record size is above 0");
        return;
    }
    if (f.Fixed() && !f.OfSize(size))
        TheHost().RecordBreach(service, arguments(), "records of tag " + Hex(tag) + " have " + Sizes(f) + " bytes");
}

void CheckVersion(const char* service, const Family& f, uint32_t tag, int32_t size, uint32_t version,
                  const Arguments& arguments) {
    if (!f.Known()) {
        if (version != kUsualVersion)
            TheHost().RecordBreach(service, arguments(),
                                   "records of tag " + Hex(tag) + " are exchanged under version " + Hex(kUsualVersion));
        return;
    }
    // The layouts of the size handed in decide; without one, any of the family's versions.
    if (f.OfSize(size)) {
        std::string versions;
        for (const Layout& l : f) {
            if (l.size != size) continue;
            if (l.version == version) return;
            versions += (versions.empty() ? "" : " or ") + Hex(l.version);
        }
        TheHost().RecordBreach(service, arguments(),
                               "records of tag " + Hex(tag) +
                                   (f.Fixed() ? " with " + std::to_string(size) + " bytes" : "") +
                                   " are exchanged under version " + versions);
        return;
    }
    std::string versions;
    for (const Layout& l : f) {
        if (l.version == version) return;
        versions += (versions.empty() ? "" : " or ") + Hex(l.version);
    }
    TheHost().RecordBreach(service, arguments(),
                           "records of tag " + Hex(tag) + " are exchanged under version " + versions);
}

}  // namespace

bool IsIncidentDetailTag(uint32_t tag) {
    for (uint32_t t : kIncidentDetailTags)
        if (t == tag) return true;
    return false;
}

void RequireInterfaceVersion(const char* service, uint32_t version) {
    if (version != kUsualVersion)
        TheHost().RecordBreach(service, "version=" + Hex(version),
                               "the last argument is the interface version " + Hex(kUsualVersion));
}

bool Require(const char* service, bool holds, const char* rule, const Arguments& arguments) {
    if (!holds) TheHost().RecordBreach(service, arguments(), rule);
    return holds;
}

bool RequirePointer(const char* service, const void* pointer, const char* what, const Arguments& arguments) {
    if (pointer) return true;
    TheHost().RecordBreach(service, arguments(), std::string("a ") + what + " is given (not null)");
    return false;
}

bool RequireRange(const char* service, long long value, long long low, long long high, const char* what,
                  const Arguments& arguments) {
    if (value >= low && value <= high) return true;
    TheHost().RecordBreach(service, arguments(),
                           std::string(what) + " is in " + std::to_string(low) + ".." + std::to_string(high));
    return false;
}

void CheckRecordCall(const char* service, RecordCall call, uint32_t tag, const void* key, const void* buffer,
                     const int32_t* size, int32_t storeSize, uint32_t version, const Arguments& arguments) {
    if (!RequirePointer(service, key, "record key", arguments)) return;
    const Family f = FamilyOf(tag);
    int32_t sized = 0;  // the size that chooses the layout, 0 when the call has none
    if (call == RecordCall::Load || call == RecordCall::SizeOnly) {
        if (!RequirePointer(service, size, "size pointer", arguments)) return;
        // A load into no room (the size of a record that is not there) asks for nothing.
        if (call == RecordCall::Load && *size != 0) {
            sized = *size;
            CheckSize(service, f, tag, sized, arguments);
        }
    } else if (call == RecordCall::Save || call == RecordCall::Create) {
        RequirePointer(service, buffer, "record buffer", arguments);
        sized = storeSize;
        CheckSize(service, f, tag, sized, arguments);
    }
    CheckVersion(service, f, tag, sized, version, arguments);
    if (IsIncidentDetailTag(tag)) {
        int16_t incident;
        std::memcpy(&incident, static_cast<const uint8_t*>(key) + 4, 2);
        // -1 asks the host to choose the number when a record is created; nowhere else.
        RequireRange(service, incident, call == RecordCall::Create ? -1 : 0, 0x7FFF,
                     "the incident number (key bytes 4-5)", arguments);
    }
}

void CheckLoadTakesRecord(const char* service, int32_t capacity, int32_t stored, const Arguments& arguments) {
    if (capacity > 0 && capacity < stored)
        TheHost().RecordBreach(service, arguments(),
                               "the buffer takes the whole record (" + std::to_string(stored) + " bytes)");
}

bool RequireLoadedFrame(const char* service, const EXTGF2005a* frame, bool freeing) {
    Host& h = TheHost();
    if (!RequirePointer(service, frame, "frame", [] { return ""; })) return false;
    if (h.loadedFrames.count(const_cast<EXTGF2005a*>(frame))) return true;
    char address[24];
    std::snprintf(address, sizeof address, "frame=%p", static_cast<const void*>(frame));
    if (h.freedFrames.count(frame))
        h.RecordBreach(service, address, freeing ? "a frame is freed once" : "a frame is not used after it was freed");
    else
        h.RecordBreach(service, address, "a frame the host handed out");
    return false;
}

}  // namespace host::contract
