# Helpers that every subsystem uses to declare its library and its tests, so that
# warnings, include paths and the test environment are set in one place.

set(KINORA_WARNINGS -Wall -Wextra -Wpedantic)

# Libraries compiled in batches of sources: a whole build reads the Qt headers once per batch
# instead of once per file, while an edit recompiles its whole batch. `make` (and so CI) turns
# it on; build folders configured by hand keep it off for quick incremental builds. Names in
# unnamed namespaces and static functions must then be unique within a library.
option(KINORA_UNITY_BUILD "Compile each library's sources in batches" OFF)
set(KINORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch when KINORA_UNITY_BUILD is on")

include(KinoraRooms)

# Everything built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its
# own, e.g. -DKINORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g". Any
# report of undefined behaviour ends the program, so that it fails its test.
option(KINORA_SANITIZE "Build and test with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KINORA_SANITIZE)
  foreach(language C CXX)
    string(APPEND CMAKE_${language}_FLAGS
      " -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
  endforeach()
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=address,undefined")
  # Chromium inside Qt WebEngine deletes some objects with a size other than they were made
  # with, which is its own affair.
  set(KINORA_SANITIZER_ASAN_OPTIONS "new_delete_type_mismatch=0")
  set(KINORA_SANITIZER_ENV
    "UBSAN_OPTIONS=print_stacktrace=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/leak-suppressions.txt")
endif()

# kinora_add_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library of a room; a room may build several. Headers are included as "<subsystem>/<Header>.h", from the
# rooms the library's own room may use (see KinoraRooms.cmake).
function(kinora_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KINORA_WARNINGS})
  kinora_room_of(room "${CMAKE_CURRENT_SOURCE_DIR}")
  kinora_room_include_dir(include_dir ${room})
  target_include_directories(${target} PUBLIC "${include_dir}")
  set_target_properties(${target} PROPERTIES KINORA_ROOM ${room})
  set_property(GLOBAL APPEND PROPERTY KINORA_ROOM_TARGETS ${target})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  if(KINORA_UNITY_BUILD)
    # Most of a source's compile time goes to the Qt headers; compiled in batches, a library
    # reads them once per batch instead of once per file.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KINORA_UNITY_BATCH_SIZE})
  endif()
endfunction()

# Tests of one folder are built together into one program, tests_<folder>, whose sources are
# compiled a few at a time as one translation unit each (a unity build): the Qt, QtTest and
# fixture headers that dominate each test's compile time are then read once per batch instead of
# once per test. CTest still lists every test under its own name (it runs `tests_<folder> <name>`),
# so `ctest -R <name>` and parallel runs are as before. Configure with -DKINORA_TEST_BUNDLES=OFF
# to build every test as a program of its own (e.g. to debug one in isolation).
option(KINORA_TEST_BUNDLES "Build the tests of a folder together into one program" ON)
set(KINORA_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together in one translation unit")

# kinora_add_test(<name> SOURCES ... [LIBS ...] [DEFINITIONS ...] [DEPENDS ...]
#                 [DISPLAY] [WEB] [AUDIO] [OWN_EXECUTABLE] [TIMEOUT seconds] [LABELS ...])
# A QtTest test registered with CTest. Its source <name>.cpp ends with KINORA_TEST_MAIN(Class)
# (or KINORA_TEST_GUILESS_MAIN / KINORA_TEST_APPLESS_MAIN / KINORA_TEST_ENTRY, see
# tests/support/TestMain.h) in place of QTest's main macros; a source that still has its own
# main() builds as a program of its own, as does an OWN_EXECUTABLE test (one whose program needs
# something its neighbours must not get, e.g. stand-in resources).
#   DEFINITIONS  compile definitions the test needs (given to the folder's program);
#   DEPENDS      targets that must be built before the test runs;
#   (default)  runs with the offscreen platform, no X server needed;
#   DISPLAY    runs under its own virtual X server (tests/support/with-display.sh);
#   WEB        as DISPLAY, and gives the web engine the flags it needs as root under Xvfb;
#   AUDIO      runs with its own sound server whose output is a null sink (tests/support/with-audio.sh).
#   PLAIN_GL_TOO  also runs as <name>_plain_gl with KINORA_GL_SWITCH=off: the first window takes
#              the plain path to GL, as on a Qt other than the one built against.
function(kinora_add_test name)
  cmake_parse_arguments(ARG "DISPLAY;WEB;AUDIO;OWN_EXECUTABLE;PLAIN_GL_TOO" "TIMEOUT"
    "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test)

  set(bundled FALSE)
  if(KINORA_TEST_BUNDLES AND NOT ARG_OWN_EXECUTABLE)
    set(main_source "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
    if("${name}.cpp" IN_LIST ARG_SOURCES AND EXISTS "${main_source}")
      file(READ "${main_source}" text)
      if(text MATCHES "\nKINORA_TEST_(GUILESS_|APPLESS_)?MAIN\\(|\nKINORA_TEST_ENTRY\\(")
        set(bundled TRUE)
      endif()
    endif()
    if(NOT bundled)
      message(AUTHOR_WARNING "${name} builds as a program of its own: end ${name}.cpp with "
        "KINORA_TEST_MAIN(...) (tests/support/TestMain.h) so that it joins its folder's tests")
    endif()
  endif()

  if(bundled)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" folder "${folder}")
    set(target "tests_${folder}")
    if(NOT TARGET kinora_test_main)
      add_library(kinora_test_main OBJECT "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
      target_compile_options(kinora_test_main PRIVATE ${KINORA_WARNINGS})
    endif()
    if(NOT TARGET ${target})
      add_executable(${target})
      # Types a test keeps in its anonymous namespace look shared with the other tests of its
      # translation unit to this warning, which means nothing for a test program.
      target_compile_options(${target} PRIVATE ${KINORA_WARNINGS} -Wno-subobject-linkage)
      target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
      # An object library, not a static one: a test source that still defines main() must clash
      # with this one at link time rather than silently replace it.
      target_link_libraries(${target} PRIVATE Qt6::Test kinora_test_main)
      target_compile_definitions(${target} PRIVATE KINORA_TEST_BUNDLE
        KINORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${KINORA_TEST_UNITY_BATCH})
    endif()
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    set(run $<TARGET_FILE:${target}> ${name})
  else()
    set(target ${name})
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${KINORA_WARNINGS})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${target} PRIVATE Qt6::Test)
    target_compile_definitions(${target} PRIVATE
      KINORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    set(run $<TARGET_FILE:${target}>)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()

  set(env "QT_LOGGING_RULES=qt.webenginecontext.debug=false")
  set(labels ${ARG_LABELS})
  if(ARG_WEB OR ARG_DISPLAY)
    set(cmd "${PROJECT_SOURCE_DIR}/tests/support/with-display.sh" ${run})
    list(APPEND labels display)
    if(ARG_WEB)
      list(APPEND env "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --ignore-gpu-blocklist --disable-background-timer-throttling")
      list(APPEND labels web)
    endif()
  else()
    set(cmd ${run})
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_AUDIO)
    list(PREPEND cmd "${PROJECT_SOURCE_DIR}/tests/support/with-audio.sh")
    list(APPEND labels audio)
  endif()
  list(PREPEND cmd "${PROJECT_SOURCE_DIR}/tests/support/with-profile.sh")
  add_test(NAME ${name} COMMAND ${cmd})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(KINORA_SANITIZE)
    set(asan_options "${KINORA_SANITIZER_ASAN_OPTIONS}")
    if(ARG_WEB OR ARG_DISPLAY)
      # By exit Mesa's GL driver (loaded through GLX) is unloaded, and what it left allocated
      # is reported from an address in no module, which no suppression can name.
      string(APPEND asan_options ":detect_leaks=0")
    endif()
    list(APPEND env "ASAN_OPTIONS=${asan_options}" ${KINORA_SANITIZER_ENV})
    # Instrumented code runs a few times slower.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  # QtTest ends a test function after 5 minutes of its own, whatever the test's limit: each
  # function may take the test's whole time instead, short of a margin in which QtTest still
  # names the function and prints its stacks before CTest ends the program.
  math(EXPR margin "${ARG_TIMEOUT} / 10")
  if(margin GREATER 30)
    set(margin 30)
  endif()
  math(EXPR function_timeout_ms "(${ARG_TIMEOUT} - ${margin}) * 1000")
  list(APPEND env "QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${labels}")
  list(FIND KINORA_TEST_COSTS ${name} cost_at)
  if(cost_at GREATER_EQUAL 0)
    math(EXPR cost_at "${cost_at} + 1")
    list(GET KINORA_TEST_COSTS ${cost_at} cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
  if(ARG_PLAIN_GL_TOO)
    add_test(NAME ${name}_plain_gl COMMAND ${cmd})
    set_tests_properties(${name}_plain_gl PROPERTIES
      ENVIRONMENT "${env};KINORA_GL_SWITCH=off"
      TIMEOUT ${ARG_TIMEOUT}
      LABELS "${labels};plain_gl")
  endif()
endfunction()
