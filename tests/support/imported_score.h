// A score imported from MusicXML text into a fresh document, for the importer's tests.
#pragma once
#include <string>

#include "host/document.h"
#include "host/musicxml/musicxml.h"

struct ImportedScore {
    host::Document doc;
    host::musicxml::Score score;
    std::string error;  // the import's message when it failed
    bool ok = false;
    explicit ImportedScore(const std::string& xml) {
        const host::Done imported = host::musicxml::Import(xml, "test.musicxml", score, doc);
        ok = bool(imported);
        error = imported.error();
    }
};
