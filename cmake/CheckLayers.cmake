# The folders stand in one direction: the report computations and filing
# files under src/reports/ never include the main window's headers (the main
# window turns its controls into their plain requests and their results back
# into its controls). Run by the test "layers":
#   cmake -DSOURCE_DIR=... -P CheckLayers.cmake
#
# `waiting` lists the files that still take the Board itself; it only ever
# shrinks: a file not on it that includes a main-window header fails, and so
# does a file on it that no longer does (take it off the list).
set(waiting
    src/reports/file/BuildFile.cpp
    src/reports/file/gui/TfrmBuildW2.cpp
    src/reports/fire/Fire1099.cpp
    src/reports/icesa/IcesaStateFiles.cpp
    src/reports/iris/Iris1099.cpp
    src/reports/states/OtherStateUIBuilders.cpp
    src/reports/states/StateUIBuilders.cpp
    src/reports/w2/StateW2Builders.cpp
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/reports/*.h" "${SOURCE_DIR}/src/reports/*.cpp")
set(faults "")
foreach(f ${sources})
  file(STRINGS "${SOURCE_DIR}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]mainwindow/")
  list(FIND waiting "${f}" listed)
  if(includes AND listed EQUAL -1)
    string(APPEND faults "\n  ${f} includes ${includes}")
  elseif(NOT includes AND NOT listed EQUAL -1)
    string(APPEND faults "\n  ${f} no longer includes a main-window header: take it off the list in CheckLayers.cmake")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "src/reports/ must not include src/mainwindow/:${faults}")
endif()
