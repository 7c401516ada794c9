// Reading a score into the host for a command, and the messages every command prints.
#pragma once
#include <set>
#include <string>

#include "host/document.h"
#include "host/musicxml/musicxml.h"
#include "host/result.h"
#include "tools/fxhost/options.h"

namespace fxhost {

// Reads a score into a document of the host, printing the faults read past.
host::Done ReadScore(const std::string& path, host::musicxml::Score& score, host::Document& d);
// Prints a note about the run to the error stream.
void Note(const std::string& text);
// Makes the host show the layers of the loaded score and resolves the measure and staff ranges
// of the options against it. With `clip` (a run over several scores, which share the options) a
// range or a layer list that runs past the end of the score is cut to it, with a note; a range
// that starts past the end is still an error.
host::Result<Options> Prepare(const Options& o, const host::musicxml::Score& score, const host::Document& d, bool clip);
// Prepare, then the selection of the options made the document's, with the document option
// that lets rests float and the layers the host shows (0-based, in `shown`): the document as a
// command gets it.
host::Result<Options> SelectInHost(const Options& o, const host::musicxml::Score& score, host::Document& d, bool clip,
                                   std::set<int>* shown);
// Loads the score into the host's document and resolves the options against it.
host::Result<Options> LoadScore(const Options& o, host::musicxml::Score& score, host::Document& d);
// A message box's text on one line.
std::string Line(const std::string& text);
// "measure 3" or "measures 2-5".
std::string Counted(const std::string& what, int a, int b);

}  // namespace fxhost
