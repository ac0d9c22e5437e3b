# Starts the program twice in a home folder of its own and closes it: the
# first start makes the data folder, the database and the settings file, the
# second opens them. Each must show its window and end with 0 within the
# time allowed. Run by the test "program_start":
#   cmake -DPROGRAM=... -DHOME_DIR=... [-DDISPLAY_RUNNER=xvfb-run] -P StartProgram.cmake
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
if(DISPLAY_RUNNER)
  # A virtual X display, as a desktop would give.
  set(runner "${DISPLAY_RUNNER}" -a)
  set(platform "")
else()
  set(runner "")
  set(platform QT_QPA_PLATFORM=offscreen)
endif()
foreach(start first second)
  execute_process(
    COMMAND ${runner} "${CMAKE_COMMAND}" -E env "HOME=${HOME_DIR}" ${platform} "${PROGRAM}" --quit-after-start
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The ${start} start of ${PROGRAM} ended with ${rc}:\n${out}\n${err}")
  endif()
endforeach()
foreach(made "Corvell Software/Taxloom.ini" "Corvell Software/Taxloom Data")
  if(NOT EXISTS "${HOME_DIR}/${made}")
    message(FATAL_ERROR "The program started without making ${made}")
  endif()
endforeach()
