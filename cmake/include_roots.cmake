# Include roots per top folder. Code includes headers by their path from the source root
# ("hostcall/frames.h"), but no target sees the whole source root: each top folder is reached
# through a folder of the build tree that holds only a link to it, and a target gets the root of
# a folder only from the folder's own target (or by linking it). An include across an arrow
# that does not exist (the host reaching into the plug-in, say) therefore fails to build.
function(fx_include_root target scope folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${folder})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  # Build-tree paths only; installed targets get the package's include folder (cmake/package).
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
