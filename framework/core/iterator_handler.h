// The work a walk does for each object it reaches, supplied by the walk's caller.
#pragma once
#include "framework/core/base.h"

class FCIteratorHandler : public __FCBase {
public:
    const char* ClassName() const override { return "FCIteratorHandler"; }
    virtual bool Iterate(__FCBase* object);
    virtual bool IterateIndex(__FCBase* object, int index);
    virtual bool Match(__FCBase* object);
    virtual int Compare(__FCBase* a, __FCBase* b);  // > 0: a belongs after b
    virtual bool PreProcess();                      // false cancels the walk
    virtual bool PreProcessIfExist();               // false skips the visits
    virtual void PostProcess();
    virtual void PostProcessIfExist();

    bool GetFirstFlag() const { return first_; }
    bool GetSecondFlag() const { return second_; }
    bool GetThirdFlag() const { return third_; }
    // The note-entry browser saves each visited cell only while this is set.
    bool GetSaveFlag() const { return save_; }
    void SetSaveFlag(bool save) { save_ = save; }

private:
    bool first_ = false;
    bool second_ = false;
    bool third_ = false;
    bool save_ = true;
};
