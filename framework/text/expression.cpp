/*
 * Loads, saves and filters the expressions of a measure and hands those inside a region to an
 * iterator handler. An expression shows on the staff its record names, or on the staves of a staff
 * list that is read under a tag chosen by mode. The browsers work one cell at a time: they skip
 * positions outside the region and stop as soon as the handler returns false.
 */
#include "framework/text/expression.h"

#include <memory>

#include "framework/core/iterator_handler.h"
#include "framework/entries/region.h"
#include "framework/score/measure.h"
#include "framework/text/text_expression_def.h"

namespace {

// Incidents are signed 16-bit numbers: a walk ends at the largest one.
constexpr int kLastIncident = 0x7FFF;
// The measure flag that says the measure holds expressions.
constexpr unsigned short kMeasureHasExpressions = 0x4000;

}  // namespace

uint32_t FCStaffListElement::TagForMode(int mode) {
    switch (mode) {
    case STAFFLIST_MODE_0: return 0;
    case STAFFLIST_MODE_2: return FX_STAFFLIST_TAG_2;
    case STAFFLIST_MODE_3: return FX_STAFFLIST_TAG_3;
    case STAFFLIST_MODE_4: return FX_STAFFLIST_TAG_4;
    default: return FX_STAFFLIST_TAG_1;
    }
}

FCStaffListElement::FCStaffListElement() {
    SetDataPtr(&staff_);
    SetDataSize(2);
}

// An object of another type fails the cast and leaves the staff number as it was.
void FCStaffListElement::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* element = dynamic_cast<FCStaffListElement*>(other)) CloneEmbedded(&element->staff_, &staff_, 2);
}

FCExpression::FCExpression() {
    SetDataPtr(&record_);
    SetDataSize(int32_t(sizeof record_));
}

void FCExpression::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* expression = dynamic_cast<FCExpression*>(other))
        CloneEmbedded(&expression->record_, &record_, int32_t(sizeof record_));
}

void FCExpression::SetMeasurePos(long position) {
    record_.positionLow = int16_t(position & 0xFFFF);
    // The low half is signed, so it is subtracted before the division to keep the two halves
    // consistent. Position 40000 stores low -25536 and high (40000 + 25536) / 65536 = 1, which
    // GetMeasurePos joins again as 65536 - 25536 = 40000.
    record_.positionHigh = int16_t((position - record_.positionLow) / 65536);
}

FCTextExpressionDef* FCExpression::CreateTextExpressionDef() {
    if (!IsTextExpression()) return nullptr;
    auto* def = new FCTextExpressionDef;
    def->Load(record_.definition);
    return def;
}

// Changes the record in memory only; the caller still has to save it. A definition numbered 0 is
// refused. Clearing the flag is what makes IsTextExpression true for an expression that named
// another kind before.
bool FCExpression::AssignTextExpressionDef(FCTextExpressionDef* def) {
    if (!def || def->GetItemNo() == 0) return false;
    record_.definition = def->GetItemNo();
    record_.flags = uint16_t(record_.flags & ~FX_EXPRESSION_NOT_TEXT);
    return true;
}

bool FCExpression::SaveNewToCell(FCCell* cell) {
    if (!cell) return false;
    FCMeasure measure;
    if (!measure.Load(uint16_t(cell->GetMeasure()))) return false;
    measure._SetMeFlag(kMeasureHasExpressions, true);
    measure.Save();
    // With no staff list, IsVisibleOnStaff can match only the cell's own staff.
    record_.staffList = 0;
    record_.staff = int16_t(cell->GetStaff());
    return SaveNew(uint16_t(cell->GetMeasure()));
}

// The record's own staff counts in every mode, even mode 0; the staff list is loaded only when
// that staff does not match.
bool FCExpression::IsVisibleOnStaff(short staff, FCStaffListElement::STAFFLIST_MODES mode) {
    if (staff == record_.staff) return true;
    if (record_.staffList == 0 || mode == FCStaffListElement::STAFFLIST_MODE_0) return false;
    FCStaffListElements list;
    list.SetCustomTag(FCStaffListElement::TagForMode(mode));
    list.LoadAllForItem(record_.staffList);
    for (int i = 0; i < list.GetCount(); ++i) {
        auto* element = static_cast<FCStaffListElement*>(list.GetItemAt(i));
        if (element->GetStaff() == staff) return true;
    }
    return false;
}

void FCExpressions::LoadAllInCell(FCCell* cell, FCStaffListElement::STAFFLIST_MODES mode) {
    ClearAll();
    if (!cell) return;
    std::unique_ptr<__FCBaseData> prototype(_CreatePrototype());
    auto* expression = dynamic_cast<FCExpression*>(prototype.get());
    if (!expression) return;
    // The counter is an int because a short could not step past 0x7FFF to end the loop. The first
    // index that fails to load ends the walk, so indexes are taken to run without gaps from 0.
    for (int incident = 0; incident <= kLastIncident; ++incident) {
        if (!expression->Load(uint16_t(cell->GetMeasure()), short(incident))) break;
        // One prototype serves all the loads, so each visible expression is added as a clone
        // before the next load overwrites it.
        if (expression->IsVisibleOnStaff(short(cell->GetStaff()), mode)) _AddCloneOf(expression);
    }
}

FCMidiExpression::FCMidiExpression() {
    SetDataPtr(&record_);
    SetDataSize(int32_t(sizeof record_));
}

void FCMidiExpression::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* midi = dynamic_cast<FCMidiExpression*>(other))
        CloneEmbedded(&midi->record_, &record_, int32_t(sizeof record_));
}

bool FCBrowserExpressions::RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler, FCMusicRegion* region) {
    if (!cell || !handler || !region) return true;
    FCExpressions expressions;
    // Mode 0 leaves staff lists out, so an expression shown on several staves is handed over only
    // with the cell of its own staff.
    expressions.LoadAllInCell(cell, FCStaffListElement::STAFFLIST_MODE_0);
    bool result = true;
    for (int i = 0; i < expressions.GetCount(); ++i) {
        FCExpression* expression = expressions.GetItemAt(i);
        if (!region->IsCellPosWithin(cell, expression->GetMeasurePos())) continue;
        result = handler->Iterate(expression);
        if (!result) break;
    }
    return result;
}

bool FCBrowserMidiExpressions::RegionIterateCellHandler(FCCell* cell, FCIteratorHandler* handler,
                                                        FCMusicRegion* region) {
    if (!cell || !handler || !region) return true;
    FCMidiExpression midi;
    midi.ConnectCell(cell);
    bool result = true;
    for (bool loaded = midi.LoadFirst(); loaded; loaded = midi.LoadNext()) {
        if (!region->IsCellPosWithin(cell, midi.GetMeasurePos())) continue;
        // The handler gets the same object each time and the next load overwrites it, so a handler
        // must not keep the pointer.
        result = handler->Iterate(&midi);
        if (!result) break;
    }
    return result;
}
