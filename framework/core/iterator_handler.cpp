/*
 * Supplies the default answers of a handler, so a subclass overrides just the steps it needs:
 * visits go on, nothing matches and any two objects compare as equal.
 */
#include "framework/core/iterator_handler.h"

bool FCIteratorHandler::Iterate(__FCBase*) { return true; }
bool FCIteratorHandler::IterateIndex(__FCBase*, int) { return true; }
bool FCIteratorHandler::Match(__FCBase*) { return false; }
int FCIteratorHandler::Compare(__FCBase*, __FCBase*) { return 0; }
bool FCIteratorHandler::PreProcess() { return true; }
bool FCIteratorHandler::PreProcessIfExist() { return true; }
void FCIteratorHandler::PostProcess() {}
void FCIteratorHandler::PostProcessIfExist() {}
