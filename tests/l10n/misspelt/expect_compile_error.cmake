# Builds the misspelt-key target and passes only when the compiler rejects the key itself.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target l10n_misspelt_key
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "a misspelt catalogue key compiled")
endif()
if(NOT "${out}${err}" MATCHES "appTitel")
  message(FATAL_ERROR "the build failed for another reason:\n${out}${err}")
endif()
