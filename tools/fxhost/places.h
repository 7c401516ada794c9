// Where fxhost finds the programs and files it runs beside it (the host program, the bundled
// example, the score renderer): next to fxhost in an installed package, else in this tree's
// builds and sources.
#pragma once
#include <string>
#include <vector>

namespace fxhost {

// The folder of the running fxhost ("." when it cannot be told).
std::string ProgramFolder();
// The places the host program FINALE.EXE is looked for, in order (FXHOST_HOST_PROGRAM aside).
std::vector<std::string> HostProgramPlaces();
// The bundled example score, "" when none is found.
std::string BundledExample();
// The renderer's folder (render.mjs and its npm packages): the installed one, else the sources'.
std::string RendererFolder();

}  // namespace fxhost
