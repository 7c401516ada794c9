// The rest-commands plug-in's exports: the six entry points, defined in entry_points.cpp from
// its command table.
#pragma once
#include "framework/plugin/entry_points.h"
