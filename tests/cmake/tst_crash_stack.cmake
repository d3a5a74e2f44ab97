cmake_minimum_required(VERSION 3.25)
# A test that crashes must leave every thread's stack in the log CTest prints. This runs a
# program that crashes on purpose (tests/support/CrashProbe.cpp) through CTest, wrapped as a
# window test is, and reads that log. Run as cmake -DPROBE=<program> -DCTEST=<ctest>
# -DWORK=<dir> -DSOURCE_DIR=<checkout> -P tst_crash_stack.cmake.
find_program(GDB gdb)
if(NOT GDB)
  message(FATAL_ERROR "crash stack: gdb is missing, and without it a crash leaves no stack (scripts/install-deps.sh installs it)")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(support "${SOURCE_DIR}/tests/support")
file(WRITE "${WORK}/CTestTestfile.cmake"
  "add_test(crash_probe \"${support}/with-profile.sh\" \"${support}/with-display.sh\" \"${PROBE}\")\n"
  "set_tests_properties(crash_probe PROPERTIES TIMEOUT 300)\n")
execute_process(COMMAND "${CTEST}" --test-dir "${WORK}" --output-on-failure
  RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE errors)
string(APPEND log "${errors}")

set(failures "")
if(result EQUAL 0)
  string(APPEND failures "\n  the crashing program passed")
endif()
# The crash, where it happened, and each thread with its own frames: the GUI thread's, the
# program's own waiting thread and QtTest's watchdog.
foreach(expected IN ITEMS "Received signal 11" "=== Stack trace ===" "=== End of stack trace ==="
    "crashProbeDiesHere" "crashProbeWaiterWaits" "\"probe-waiter\")" "\"QtTest Watchdog\")")
  string(FIND "${log}" "${expected}" at)
  if(at LESS 0)
    string(APPEND failures "\n  the log lacks ${expected}")
  endif()
endforeach()
string(REGEX MATCHALL "\nThread [0-9]+ \\(" threads "${log}")
list(LENGTH threads thread_count)
if(thread_count LESS 3)
  string(APPEND failures "\n  the log shows the stacks of ${thread_count} threads")
endif()

if(failures)
  message(FATAL_ERROR "crash stack:${failures}\nThe log CTest printed:\n${log}")
endif()
message(STATUS "crash stack: the log holds the stacks of ${thread_count} threads")
