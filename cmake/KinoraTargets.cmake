# Helpers that every subsystem uses to declare its library and its tests, so that
# warnings, include paths and the test environment are set in one place.

set(KINORA_WARNINGS -Wall -Wextra -Wpedantic)

# kinora_add_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per subsystem. Headers are included as "<subsystem>/<Header>.h".
function(kinora_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KINORA_WARNINGS})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# kinora_add_test(<name> SOURCES ... [LIBS ...] [DISPLAY] [WEB] [AUDIO] [TIMEOUT seconds] [LABELS ...])
# A QtTest executable registered with CTest.
#   (default)  runs with the offscreen platform, no X server needed;
#   DISPLAY    runs under its own virtual X server (tests/support/with-display.sh);
#   WEB        as DISPLAY, and gives the web engine the flags it needs as root under Xvfb;
#   AUDIO      runs with its own sound server whose output is a null sink (tests/support/with-audio.sh).
function(kinora_add_test name)
  cmake_parse_arguments(ARG "DISPLAY;WEB;AUDIO" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KINORA_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    KINORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")

  set(env "QT_LOGGING_RULES=qt.webenginecontext.debug=false")
  set(labels ${ARG_LABELS})
  if(ARG_WEB OR ARG_DISPLAY)
    set(cmd "${PROJECT_SOURCE_DIR}/tests/support/with-display.sh" $<TARGET_FILE:${name}>)
    list(APPEND labels display)
    if(ARG_WEB)
      list(APPEND env "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --ignore-gpu-blocklist")
      list(APPEND labels web)
    endif()
  else()
    set(cmd $<TARGET_FILE:${name}>)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_AUDIO)
    list(PREPEND cmd "${PROJECT_SOURCE_DIR}/tests/support/with-audio.sh")
    list(APPEND labels audio)
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${labels}")
endfunction()
