# Fails when PROGRAM holds the user-interface plug-in's code: a tool meets
# the plug-in through its exports, loaded by name, and links none of it.
# Run with -DNM=... -DPROGRAM=... -P links_no_plugin_code.cmake.
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${PROGRAM}")
endif()
foreach(entry DrvDocumentPropertySheets DrvDevicePropertySheets JobOptionDlgProc MergeDevMode)
  string(FIND "${symbols}" "${entry}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} links the plug-in's ${entry}")
  endif()
endforeach()
