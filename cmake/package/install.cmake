# The framework as a package for plug-ins built outside this tree. Two installs into one prefix
# make the whole package:
#   cmake --install build/mingw  --prefix DIR   the plug-in part (cross build): the static
#       libraries, the headers of abi/, hostcall/ and framework/ (whole folders, so new classes
#       need no edit here), the package configuration with fx_add_plugin and its templates, the
#       toolchain files, and the host program FINALE.EXE (bin/), which runs a plug-in DLL under
#       Wine;
#   cmake --install build/native --prefix DIR   the test support (g++ -m32 build): the same
#       libraries built natively with the substitute host, its MusicXML bridge and the platform
#       stand-in (lib/native/, exported as FxFramework*NativeTargets.cmake, so nothing of the
#       cross part is overwritten), their headers and testing/host_test.h, and fxhost (bin/).
# find_package(FxFramework) in a cross build gives the plug-in part; find_package(FxFramework
# COMPONENTS Testing) in a native -m32 build gives the same framework natively and
# FxFramework::Testing for in-process tests (FxFrameworkConfig.cmake.in).
include(CMakePackageConfigHelpers)
set(FX_PACKAGE_INCLUDE include/fxframework)
set(FX_PACKAGE_CMAKE lib/cmake/FxFramework)

set_target_properties(fxframework PROPERTIES EXPORT_NAME framework)
set_target_properties(fxhostcall PROPERTIES EXPORT_NAME hostcall)
target_include_directories(abi INTERFACE $<INSTALL_INTERFACE:${FX_PACKAGE_INCLUDE}>)
foreach(folder abi hostcall framework)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${FX_PACKAGE_INCLUDE}/${folder}
          FILES_MATCHING PATTERN "*.h")
endforeach()

if(FX_WINDOWS)
  install(TARGETS fxframework fxhostcall abi EXPORT FxFrameworkTargets ARCHIVE DESTINATION lib)
  install(EXPORT FxFrameworkTargets NAMESPACE FxFramework:: DESTINATION ${FX_PACKAGE_CMAKE})
  install(TARGETS FINALE RUNTIME DESTINATION bin)
else()
  if(NOT TARGET fxtesting OR FX_SANITIZE)
    return()  # no MusicXML bridge, or a checked build whose libraries need the sanitizers
  endif()
  set_target_properties(fxhost PROPERTIES EXPORT_NAME host)
  set_target_properties(fxmusicxml PROPERTIES EXPORT_NAME musicxml)
  set_target_properties(fxtesting PROPERTIES EXPORT_NAME Testing)
  install(TARGETS fxframework fxhostcall abi platform fxhost fxmusicxml fxtesting EXPORT FxFrameworkNativeTargets
          ARCHIVE DESTINATION lib/native)
  install(EXPORT FxFrameworkNativeTargets NAMESPACE FxFramework:: DESTINATION ${FX_PACKAGE_CMAKE})
  foreach(folder host platform testing)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${FX_PACKAGE_INCLUDE}/${folder}
            FILES_MATCHING PATTERN "*.h")
  endforeach()
  if(TARGET fxhost-cli)
    install(TARGETS fxhost-cli RUNTIME DESTINATION bin)
    # The score fxhost validate always runs a plug-in on.
    install(FILES ${CMAKE_SOURCE_DIR}/examples/trio.musicxml DESTINATION share/fxframework)
    # fxhost picture's renderer: its script, its pinned npm packages and, once scripts/bootstrap
    # has installed them, the packages themselves.
    install(FILES ${CMAKE_SOURCE_DIR}/tools/picture/render.mjs ${CMAKE_SOURCE_DIR}/tools/picture/package.json
                  ${CMAKE_SOURCE_DIR}/tools/picture/package-lock.json DESTINATION share/fxframework/picture)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/picture/node_modules DESTINATION share/fxframework/picture OPTIONAL)
  endif()
endif()

# Both installs write the same configuration files.
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/FxFrameworkConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/FxFrameworkConfig.cmake INSTALL_DESTINATION ${FX_PACKAGE_CMAKE})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/FxFrameworkConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/package/FxFrameworkConfig.cmake
              ${CMAKE_BINARY_DIR}/package/FxFrameworkConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/FxFrameworkPlugin.cmake ${CMAKE_CURRENT_LIST_DIR}/plugin.def.in
              ${CMAKE_CURRENT_LIST_DIR}/plugin_version.rc.in ${CMAKE_SOURCE_DIR}/cmake/toolchains/i686-w64-mingw32.cmake
              ${CMAKE_CURRENT_LIST_DIR}/linux-m32.cmake
        DESTINATION ${FX_PACKAGE_CMAKE})
