# Runs start_up_failure in one mode and checks what it reported: one box with the start-up's own
# message, no return from the start-up, and the saver's class left as the mode expects.
#   cmake -DRUNNER=... -DPROGRAM=... -DMODE=class|window -P check_start_up_failure.cmake
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "class")
  set(expected_box "box: InitApplication failed; aborting | caption: Screen Tessary")
  # The test's own class is not the program's to remove.
  set(expected_at_exit "class registered at exit: yes")
elseif(MODE STREQUAL "window")
  set(expected_box "box: InitInstance failed; aborting | caption: Screen Tessary")
  set(expected_at_box "class registered during box: yes")
  set(expected_at_exit "class registered at exit: no")
else()
  message(FATAL_ERROR "MODE must be class or window")
endif()

execute_process(COMMAND ${RUNNER} ${PROGRAM} /s ${MODE}
                OUTPUT_VARIABLE output ERROR_VARIABLE output
                RESULT_VARIABLE status TIMEOUT 50)
message(STATUS "output:\n${output}")

set(faults "")
if(NOT status STREQUAL "0")
  list(APPEND faults "ended with status ${status}, not 0")
endif()
string(REPLACE "\r" "" output "${output}")
# A semicolon would split the lines into list items; both sides carry it as a mark instead.
string(REPLACE ";" "<semicolon>" output "${output}")
string(REPLACE ";" "<semicolon>" expected_box "${expected_box}")
string(REGEX MATCHALL "(^|\n)box: [^\n]*" boxes "${output}")
string(REPLACE "\n" "" boxes "${boxes}")
list(LENGTH boxes box_count)
if(NOT box_count EQUAL 1)
  list(APPEND faults "${box_count} message boxes, not one")
elseif(NOT boxes STREQUAL expected_box)
  list(APPEND faults "wrong box: '${boxes}'")
endif()
if(output MATCHES "(^|\n)returned")
  list(APPEND faults "the start-up returned instead of ending the process")
endif()
if(MODE STREQUAL "class" AND output MATCHES "create clsTessary32")
  list(APPEND faults "a window was made although the class could not be registered")
endif()
if(DEFINED expected_at_box AND NOT output MATCHES "(^|\n)${expected_at_box}\n")
  list(APPEND faults "missing '${expected_at_box}'")
endif()
if(NOT output MATCHES "(^|\n)${expected_at_exit}\n")
  list(APPEND faults "missing '${expected_at_exit}'")
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "start-up failure in mode ${MODE}:\n  ${text}")
endif()
