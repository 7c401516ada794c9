/*
 * Candidate paths start from the folder of the running executable, read from /proc, and the build
 * can add fixed ones through FXHOST_MINGW_DIR and FXHOST_SOURCE_DIR. The host program's places are
 * returned unchecked for the caller to test in order, while the example and the renderer are
 * looked for on disk here. Installed files come before those of the source tree.
 */
#include "tools/fxhost/places.h"

#include <sys/stat.h>
#include <unistd.h>
#include <climits>

namespace fxhost {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating null, so the returned length n alone marks where the path
    // ends.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string p(path, size_t(n));
    return p.substr(0, p.find_last_of('/'));
}

std::vector<std::string> HostProgramPlaces() {
    const std::string self = ProgramFolder();
    std::vector<std::string> places = {self + "/FINALE.EXE", self + "/../lib/fxframework/FINALE.EXE"};
#ifdef FXHOST_MINGW_DIR
    if (*FXHOST_MINGW_DIR) places.push_back(std::string(FXHOST_MINGW_DIR) + "/tools/finale_host/FINALE.EXE");
#endif
    return places;
}

std::string BundledExample() {
    const std::string self = ProgramFolder();
    for (const std::string& p : {self + "/trio.musicxml", self + "/../share/fxframework/trio.musicxml"})
        if (Exists(p)) return p;
#ifdef FXHOST_SOURCE_DIR
    const std::string source = std::string(FXHOST_SOURCE_DIR) + "/examples/trio.musicxml";
    if (Exists(source)) return source;
#endif
    return "";
}

std::string RendererFolder() {
    const std::string installed = ProgramFolder() + "/../share/fxframework/picture";
    if (Exists(installed + "/render.mjs")) return installed;
#ifdef FXHOST_SOURCE_DIR
    return std::string(FXHOST_SOURCE_DIR) + "/tools/picture";
#else
    return installed;
#endif
}

}  // namespace fxhost
