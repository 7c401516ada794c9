# Compiles table_mistake.cpp with FX_CASE=CASE: case 0 must compile, any other must fail with
# the static_assert message and the row in EXPECT (a failure for another reason, a missing header say, fails
# the test).
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND ${COMPILER} ${flags} -DFX_CASE=${CASE} ${SOURCE}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(CASE EQUAL 0)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the right table does not compile:\n${out}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled; it must not")
endif()
# EXPECT: texts the compiler's message must hold, separated by ':'.
string(REPLACE ":" ";" expected "${EXPECT}")
foreach(text IN LISTS expected)
  string(FIND "${out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "case ${CASE} failed without \"${text}\" in the compiler's message:\n${out}")
  endif()
endforeach()
