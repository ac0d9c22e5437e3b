# The folders stand in one direction: the report computations and filing
# files under src/reports/ never include the main window's headers (the main
# window turns its controls into their plain requests and their results back
# into its controls), nor does what they stand on (src/session/ and the
# folders below it). Run by the test "layers":
#   cmake -DSOURCE_DIR=... -P CheckLayers.cmake
set(faults "")
function(check_folders folders above)
  foreach(dir ${folders})
    file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${dir}/*.h" "${SOURCE_DIR}/${dir}/*.cpp")
    foreach(f ${sources})
      file(STRINGS "${SOURCE_DIR}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${above})/")
      if(includes)
        string(APPEND faults "\n  ${f} includes ${includes}")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()
check_folders("src/reports;src/session;src/datastore;src/layouts;src/platform" "mainwindow|import|editing|wiring|app")
check_folders("src/session;src/datastore;src/layouts;src/platform" "reports")
if(faults)
  message(FATAL_ERROR "src/reports/ and the folders below it must not include the folders above them:${faults}")
endif()
