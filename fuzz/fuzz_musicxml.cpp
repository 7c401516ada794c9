// The MusicXML importer over any text. A score that imports is concealed, exported, revealed
// and exported again, so the export's patching runs over whatever the importer accepted.
#include "fuzz/fuzz_support.h"
#include "host/musicxml/musicxml.h"
#include "plugin/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Host& h = fuzz::FreshHost();
    host::Document& d = h.Current();
    host::musicxml::Score score;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (host::Done imported = host::musicxml::Import(text, "fuzz.musicxml", score, d); !imported) {
        fuzz::Require(!imported.error().empty());
        return 0;
    }
    EREGION all = d.WholeDocument();
    FinaleExtensionInvoke(0, 0, &all, 0);
    host::musicxml::Export(score, d);
    FinaleExtensionInvoke(0, 1, &all, 0);
    host::musicxml::Export(score, d);
    fuzz::Require(h.OutstandingFrames() == 0);
    return 0;
}
