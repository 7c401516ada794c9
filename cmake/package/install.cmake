# The framework as a package for plug-ins built outside this tree (cross builds only):
# `cmake --install build/mingw --prefix DIR` puts the libraries, every header of abi/, hostcall/
# and framework/ (whole folders, so new classes need no edit here), the package configuration
# with fx_add_plugin and its templates, and the toolchain file into DIR.
include(CMakePackageConfigHelpers)
set(FX_PACKAGE_INCLUDE include/fxframework)
set(FX_PACKAGE_CMAKE lib/cmake/FxFramework)

set_target_properties(fxframework PROPERTIES EXPORT_NAME framework)
set_target_properties(fxhostcall PROPERTIES EXPORT_NAME hostcall)
target_include_directories(abi INTERFACE $<INSTALL_INTERFACE:${FX_PACKAGE_INCLUDE}>)
install(TARGETS fxframework fxhostcall abi EXPORT FxFrameworkTargets ARCHIVE DESTINATION lib)
foreach(folder abi hostcall framework)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${FX_PACKAGE_INCLUDE}/${folder}
          FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT FxFrameworkTargets NAMESPACE FxFramework:: DESTINATION ${FX_PACKAGE_CMAKE})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/FxFrameworkConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/FxFrameworkConfig.cmake INSTALL_DESTINATION ${FX_PACKAGE_CMAKE})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/FxFrameworkConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/package/FxFrameworkConfig.cmake
              ${CMAKE_BINARY_DIR}/package/FxFrameworkConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/FxFrameworkPlugin.cmake ${CMAKE_CURRENT_LIST_DIR}/plugin.def.in
              ${CMAKE_CURRENT_LIST_DIR}/plugin_version.rc.in ${CMAKE_SOURCE_DIR}/cmake/toolchains/i686-w64-mingw32.cmake
        DESTINATION ${FX_PACKAGE_CMAKE})
