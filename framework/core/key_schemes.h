// How each kind of host record is keyed. The 8-byte key is split per scheme:
//   preferences, globals: record number (signed 16-bit, bytes 0-1)
//   other records:        item number (unsigned 16-bit, bytes 0-1), incident (signed, bytes 2-3)
//   details:              item, second item, incident (unsigned 16-bit each, bytes 0-5)
// A key part of -1 handed to FX_CreateEData lets the host choose it and write it back.
#pragma once
#include "framework/core/base_data.h"

class __FCPrefsBase : public __FCBaseData {
public:
    virtual bool Load(short number);
    bool LoadFirst() override;
};

class __FCGlobals : public __FCBaseData {
public:
    const char* ClassName() const override { return "__FCGlobals"; }
    bool LoadFirst() override;
    bool Load(short number);
};

class __FCOther : public __FCBaseData {
public:
    const char* ClassName() const override { return "__FCOther"; }
};

class __FCInciOther : public __FCOther {
public:
    bool LoadFirst() override;
    virtual bool Load(unsigned short item, short incident);
    virtual bool SaveNew(unsigned short item);
};

class __FCNoInciOther : public __FCOther {
public:
    const char* ClassName() const override { return "__FCNoInciOther"; }
    bool LoadFirst() override;
    virtual bool Load(unsigned short item);
    virtual bool SaveAs(unsigned short item);
    virtual bool SaveNew();
    virtual unsigned short GetItemNo();
};

class __FCNoInciDetail : public __FCBaseData {
public:
    bool Load(unsigned short item, unsigned short second);
    bool SaveNew(unsigned short item);
};

// Other-record loading without the rest of the scheme; kept for plug-ins that want it.
class __FCInci : public __FCBaseData {
public:
    bool Load(unsigned short item, short incident);
};
