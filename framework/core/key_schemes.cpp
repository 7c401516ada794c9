/*
 * Writes the parts of a record's number into the words of its key and then has the base class
 * load, save or create under that key. Loads and saves take the number from the caller, while
 * creates put 0xFFFF in the part that the host is to choose.
 */
#include "framework/core/key_schemes.h"

bool __FCPrefsBase::Load(short number) {
    SetKeyWord(0, static_cast<uint16_t>(number));
    return LoadDataBlock();
}

bool __FCPrefsBase::LoadFirst() { return Load(1); }

bool __FCGlobals::Load(short number) {
    SetKeyWord(0, static_cast<uint16_t>(number));
    return LoadDataBlock();
}

bool __FCGlobals::LoadFirst() { return Load(0); }

// Without an item number there is no first record to name, so callers go through Load.
bool __FCInciOther::LoadFirst() { return false; }

bool __FCInciOther::Load(unsigned short item, short incident) {
    SetKeyWord(0, item);
    SetKeyWord(1, static_cast<uint16_t>(incident));
    return LoadDataBlock();
}

bool __FCInciOther::SaveNew(unsigned short item) {
    // An object without data is refused before its key is touched.
    if (GetDataSize() <= 0) return false;
    SetKeyWord(0, item);
    SetKeyWord(1, 0xFFFF);
    return CreateUnderKey();
}

bool __FCNoInciOther::LoadFirst() { return Load(1); }

bool __FCNoInciOther::Load(unsigned short item) {
    SetKeyWord(0, item);
    SetKeyWord(1, 0);
    return LoadDataBlock();
}

bool __FCNoInciOther::SaveAs(unsigned short item) {
    SetKeyWord(0, item);
    SetKeyWord(1, 0);
    return Save();
}

bool __FCNoInciOther::SaveNew() {
    if (GetDataSize() <= 0) return false;
    SetKeyWord(0, 0xFFFF);
    SetKeyWord(1, 0xFFFF);
    return CreateUnderKey();
}

unsigned short __FCNoInciOther::GetItemNo() { return KeyWord(0); }

bool __FCNoInciDetail::Load(unsigned short item, unsigned short second) {
    SetKeyWord(0, item);
    SetKeyWord(1, second);
    SetKeyWord(2, 0);
    return LoadDataBlock();
}

bool __FCNoInciDetail::SaveNew(unsigned short item) {
    if (GetDataSize() <= 0) return false;
    // The host chooses the second item; the incident stays 0, where Load looks for it.
    SetKeyWord(0, item);
    SetKeyWord(1, 0xFFFF);
    SetKeyWord(2, 0);
    return CreateUnderKey();
}

bool __FCInci::Load(unsigned short item, short incident) {
    SetKeyWord(0, item);
    SetKeyWord(1, static_cast<uint16_t>(incident));
    return LoadDataBlock();
}
