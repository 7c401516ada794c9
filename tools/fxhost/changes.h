// The picture of a change: a copy of a command's result in which every note or rest whose state
// the command changed is drawn in a colour, for `fxhost picture --changes-from`.
#pragma once
#include <map>
#include <string>

#include "host/result.h"
#include "tools/fxhost/selection.h"

namespace fxhost {

// The colours of the change picture.
constexpr char kConcealedColour[] = "#FF0000";  // hidden by the command, drawn where it was
constexpr char kRevealedColour[] = "#0066FF";   // shown by the command
constexpr char kChangedColour[] = "#009E73";    // shown before and after, but changed (pitch, place, ...)

struct Changes {
    std::string xml;  // the result to draw (UTF-8, with its own declaration)
    // id -> colour of every coloured <note>; the renderer leaves a few kinds of them
    // (whole-measure rests) without the colour the XML gives, and is told again by their id.
    std::map<std::string, std::string> colours;
    int concealed = 0, revealed = 0, changed = 0;
    int added = 0;    // notes of the result with no note at their place before (drawn as changed)
    int removed = 0;  // notes before with no note at their place in the result (not drawn)
};

// Pairs the notes of `before` and `after` (UTF-8 MusicXML texts) by part (its id), measure (in
// file order), voice and order within the voice, and marks those of the measures `measures`
// whose <note> element differs in anything (its attributes and everything inside it). Notes
// shown before and hidden after (print-object="no") are put back as they were before and drawn
// red; hidden before and shown after are drawn blue; shown in both but different are drawn
// green. The two scores must have the same parts with the same number of measures; the names
// stand for them in messages.
host::Result<Changes> MarkChanges(const std::string& before, const std::string& beforeName, const std::string& after,
                                  const std::string& afterName, const Range& measures);

// A score as the renderer reads it: the UTF-8 text `xml` with its own declaration (which names
// UTF-8), without comments and the document type.
host::Result<std::string> ForDrawing(const std::string& xml, const std::string& name);

}  // namespace fxhost
