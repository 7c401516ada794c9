# fx_add_plugin: makes a plug-in DLL from a plug-in's sources.
#
#   fx_add_plugin(NAME MyPlugin SOURCES a.cpp b.cpp VERSION 1.2.0.0
#                 DESCRIPTION "My plug-in" PRODUCT "My Plug-in" LEGAL "Copyright (C) 2026 me"
#                 [RESOURCE own.rc])
#
# The DLL is NAME.dll with the six entry points exported undecorated (stdcall), a version
# resource made from the arguments (fixed file and product version VERSION, the U.S. English
# string block 040904e4 with FileDescription, FileVersion, LegalCopyright, ProductName and
# ProductVersion, no translation block) unless RESOURCE names a resource script of its own, and
# the C and C++ runtimes linked in statically. The sources define the exports with
# FX_PLUGIN_ENTRY_POINTS (framework/plugin/command_table.h).
set(FX_PACKAGE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

# Writes the version resource script OUT for VERSION (one to four numbers; missing ones are
# 0), DESCRIPTION, PRODUCT and LEGAL. Double quotes in the texts are doubled, as resource
# scripts escape them.
function(fx_plugin_version_resource out version description product legal)
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "fx_add_plugin: VERSION '${version}' is not one to four numbers such as 1.0.2.0")
  endif()
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(part ${parts})
    if(part GREATER 65535)
      message(FATAL_ERROR "fx_add_plugin: VERSION '${version}': each number must be at most 65535")
    endif()
  endforeach()
  string(REPLACE ";" "," FX_PLUGIN_VERSION_COMMAS "${parts}")
  foreach(item description product legal)
    string(REPLACE "\"" "\"\"" escaped "${${item}}")
    string(TOUPPER ${item} upper)
    set(FX_PLUGIN_${upper}_RC "${escaped}")
  endforeach()
  configure_file(${FX_PACKAGE_TEMPLATES}/plugin_version.rc.in ${out} @ONLY NEWLINE_STYLE UNIX)
endfunction()

function(fx_add_plugin)
  cmake_parse_arguments(PARSE_ARGV 0 FX "" "NAME;VERSION;DESCRIPTION;PRODUCT;LEGAL;RESOURCE" "SOURCES")
  foreach(required NAME SOURCES VERSION DESCRIPTION PRODUCT LEGAL)
    if("${FX_${required}}" STREQUAL "")
      message(FATAL_ERROR "fx_add_plugin: ${required} is missing")
    endif()
  endforeach()
  if(FX_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "fx_add_plugin(${FX_NAME}): unknown arguments ${FX_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "fx_add_plugin(${FX_NAME}): plug-ins are 32-bit Windows DLLs; configure with the "
                        "i686-w64-mingw32 toolchain file")
  endif()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${FX_NAME}_plugin)
  set(FX_PLUGIN_FILE ${FX_NAME}.dll)
  configure_file(${FX_PACKAGE_TEMPLATES}/plugin.def.in ${generated}/${FX_NAME}.def @ONLY NEWLINE_STYLE UNIX)
  if(FX_RESOURCE)
    set(resource ${FX_RESOURCE})
  else()
    set(resource ${generated}/version.rc)
    fx_plugin_version_resource(${resource} "${FX_VERSION}" "${FX_DESCRIPTION}" "${FX_PRODUCT}" "${FX_LEGAL}")
    # The script is written in UTF-8, as CMake holds the texts; the resource compiler reads it
    # as such and stores each text as the resource's UTF-16.
    set_source_files_properties(${resource} PROPERTIES COMPILE_OPTIONS --codepage=65001)
  endif()
  add_library(${FX_NAME} SHARED ${FX_SOURCES} ${resource} ${generated}/${FX_NAME}.def)
  set_target_properties(${FX_NAME} PROPERTIES PREFIX "" OUTPUT_NAME ${FX_NAME} SUFFIX .dll)
  target_link_libraries(${FX_NAME} PRIVATE FxFramework::framework)
  # The host loads nothing beside the DLL: no MinGW runtime DLLs.
  target_link_options(${FX_NAME} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()
