/*
 * Copies a clef definition's raw record bytes between objects and reads the signed displacement
 * offset out of them by field offset.
 */
#include "framework/score/clef_def.h"

static_assert(FCClefDef::kRecordSize == sizeof(EDTClefDef), "the embedded record is EDTClefDef");

void FCClefDef::CloneMemoryFrom(__FCBaseData* other) {
    if (auto* clef = dynamic_cast<FCClefDef*>(other)) CloneEmbedded(clef->record_, record_, kRecordSize);
}

short FCClefDef::GetDisplacementOffset() const {
    return LoadAt<int16_t>(record_ + offsetof(EDTClefDef, displacementOffset));
}
