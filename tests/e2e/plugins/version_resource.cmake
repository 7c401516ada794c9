# Writes a plug-in's version resource script with fx_plugin_version_resource and compares it
# with EXPECTED. Run as: cmake -DOUT= -DEXPECTED= -DVERSION= -DDESCRIPTION= -DPRODUCT= -DLEGAL= -P
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/package/FxFrameworkPlugin.cmake)
fx_plugin_version_resource(${OUT} "${VERSION}" "${DESCRIPTION}" "${PRODUCT}" "${LEGAL}")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}")
endif()
