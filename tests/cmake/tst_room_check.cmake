cmake_minimum_required(VERSION 3.25)
# Runs the room check on a small tree of its own: each include below is a case, with whether
# the check must refuse it. Run as cmake -DKINORA_SUBSYSTEMS=... -DKINORA_PANELS=... -DWORK=<dir>
# -DSOURCE_DIR=<checkout> -P tst_room_check.cmake.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/KinoraRooms.cmake")
string(REPLACE "," ";" KINORA_SUBSYSTEMS "${KINORA_SUBSYSTEMS}")
string(REPLACE "," ";" KINORA_PANELS "${KINORA_PANELS}")
set(PROJECT_SOURCE_DIR "${WORK}")
file(REMOVE_RECURSE "${WORK}")

string(ASCII 11 vertical_tab)
string(ASCII 12 form_feed)

# room | include line | refused
set(cases
  "widgets|#include \"platform/Result.h\"|no"
  "widgets|#include \"widgets/HexColor.h\"|no"
  "widgets|#include \"HexColorDraft.h\"|no"
  "widgets|#include <QWidget>|no"
  "widgets|#include \"inspector/InspectorChoice.h\"|yes"
  "widgets|#include \"../inspector/InspectorChoice.h\"|yes"
  "widgets|#include \"inputs/../../inspector/InspectorChoice.h\"|yes"
  "widgets|#include \"../platform/Result.h\"|yes"
  "widgets|  #  include <../inspector/InspectorChoice.h>|yes"
  "strip|#include \"inspector/InspectorChoice.h\"|yes"
  "inspector|#include \"strip/ScrubField.h\"|yes"
  "inspector|#include \"widgets/HexColor.h\"|no"
  "app|#include \"organizer/OrganizerPanel.h\"|no"
  "platform|#include \"model/Project.h\"|yes"
  "widgets|#include \"dotted..name.h\"|no"
  "widgets|#include /* the card */ \"../inspector/InspectorChoice.h\"|yes"
  "widgets|#/**/include/**/\"inspector/InspectorChoice.h\"|yes"
  "widgets|#include /* a comment\n   of two lines */ \"inspector/InspectorChoice.h\"|yes"
  "widgets|#include \\\n  \"inspector/InspectorChoice.h\"|yes"
  "widgets|#include \"${WORK}/src/inspector/InspectorChoice.h\"|yes"
  "widgets|#include </usr/include/inspector/InspectorChoice.h>|yes"
  "widgets|#include <QWidget> /* not ../inspector/InspectorChoice.h */|no"
  "widgets|/*\n#include \"inspector/InspectorChoice.h\"\n*/|no"
  "widgets|#include <inspector/InspectorChoice.h>|yes"
  "inspector|#include <widgets/HexColor.h>|no"
  "widgets|// the card /* as drawn\n#include \"../inspector/InspectorChoice.h\"\n/* */|yes"
  "widgets|auto glob = \"image/*\"\n#include \"inspector/InspectorChoice.h\"\n/* */|yes"
  "widgets|int mark = '/*'\n#include \"inspector/InspectorChoice.h\"\n/* */|yes"
  "widgets|auto script = R\"JS(a = \"/*\")JS\"\n#include \"inspector/InspectorChoice.h\"\n/* */|yes"
  "widgets|auto page = R\"(\n#include \"inspector/InspectorChoice.h\"\n)\"|no"
  "widgets|// the card, \\\n#include \"inspector/InspectorChoice.h\"|no"
  "widgets|int n = 1'000 /* it's\n#include \"inspector/InspectorChoice.h\"\n*/|no"
  "widgets|#include \"./inspector/InspectorChoice.h\"|yes"
  "widgets|#include <./inspector/InspectorChoice.h>|yes"
  "widgets|#include \".//./inspector/InspectorChoice.h\"|yes"
  "widgets|#include \"./HexColorDraft.h\"|no"
  "widgets|#include \"./widgets/HexColor.h\"|no"
  "widgets|${form_feed}#include \"inspector/InspectorChoice.h\"|yes"
  "widgets|#${vertical_tab}include${form_feed}\"inspector/InspectorChoice.h\"|yes"
  "widgets|%:include \"inspector/InspectorChoice.h\"|yes"
  "widgets|  %:  include <inspector/InspectorChoice.h>|yes"
  "widgets|#include_next <inspector/InspectorChoice.h>|yes"
  "widgets|#import \"inspector/InspectorChoice.h\"|yes"
  "widgets|%:include_next \"widgets/HexColor.h\"|no"
  "widgets|// the card\r#include \"inspector/InspectorChoice.h\"\rint drawn = 0|yes"
  "widgets|#include \\\r\n  \"inspector/InspectorChoice.h\"|yes"
  "widgets|#include \\ \n  \"inspector/InspectorChoice.h\"|yes"
  "widgets|#include \\\t${form_feed} \r\n  \"inspector/InspectorChoice.h\"|yes"
  "widgets|// the card, \\ \n#include \"inspector/InspectorChoice.h\"|no"
  "widgets|#if 0\nit's /*\n#endif\n#include \"inspector/InspectorChoice.h\"\n// */|yes"
  "widgets|#if 0\nthe \"card /*\n#endif\n#include \"inspector/InspectorChoice.h\"\n// */|yes"
  "widgets|#if 0\nit's\n#endif\n/*\n#include \"inspector/InspectorChoice.h\"\n*/|no")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 room)
  list(GET parts 1 line)
  list(GET parts 2 refused)
  set(source "${WORK}/src/${room}/Case${index}.cpp")
  file(WRITE "${source}" "// case ${index}\n${line}\nint case${index}() { return 0; }\n")
  kinora_source_room_faults(faults ${room} "${source}")
  if(refused STREQUAL "yes" AND faults STREQUAL "")
    string(APPEND failures "\n  not refused in ${room}: ${line}")
  elseif(refused STREQUAL "no" AND NOT faults STREQUAL "")
    string(APPEND failures "\n  refused in ${room}: ${line}:${faults}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()

# A file that opens with a UTF-8 byte-order mark is read from its first directive on.
string(ASCII 239 187 191 byte_order_mark)
set(source "${WORK}/src/widgets/Marked.h")
file(WRITE "${source}" "${byte_order_mark}#include \"inspector/InspectorChoice.h\"\n")
kinora_source_room_faults(faults widgets "${source}")
if(faults STREQUAL "")
  string(APPEND failures "\n  not refused in widgets: an include after a byte-order mark")
endif()

# Every source and header under a room's folder is read, whether a library lists it or not.
set(PROJECT_SOURCE_DIR "${WORK}/tree")
file(WRITE "${WORK}/tree/src/widgets/Listed.cpp" "#include \"widgets/Sneaky.h\"\n")
file(WRITE "${WORK}/tree/src/widgets/Sneaky.h" "#include \"../inspector/InspectorChoice.h\"\n")
file(WRITE "${WORK}/tree/src/widgets/inputs/Deep.h" "#include \"inspector/InspectorChoice.h\"\n")
file(WRITE "${WORK}/tree/src/inspector/InspectorChoice.h" "#include \"widgets/HexColor.h\"\n")
kinora_tree_room_faults(faults)
foreach(expected IN ITEMS "src/widgets/Sneaky.h (widgets)" "src/widgets/inputs/Deep.h (widgets)")
  string(FIND "${faults}" "${expected}" at)
  if(at LESS 0)
    string(APPEND failures "\n  not refused: ${expected}")
  endif()
endforeach()
foreach(allowed IN ITEMS "Listed.cpp" "src/inspector/InspectorChoice.h (inspector)")
  string(FIND "${faults}" "${allowed}" at)
  if(at GREATER_EQUAL 0)
    string(APPEND failures "\n  refused: ${allowed}:${faults}")
  endif()
endforeach()

# The architecture page names every room, and the README leads to it.
file(READ "${SOURCE_DIR}/ARCHITECTURE.md" architecture)
foreach(room IN LISTS KINORA_SUBSYSTEMS)
  string(FIND "${architecture}" "`${room}`" at)
  if(at LESS 0)
    string(APPEND failures "\n  ARCHITECTURE.md does not describe the room ${room}")
  endif()
endforeach()
file(READ "${SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "(ARCHITECTURE.md)" at)
if(at LESS 0)
  string(APPEND failures "\n  README.md does not link ARCHITECTURE.md")
endif()

if(failures)
  message(FATAL_ERROR "room check:${failures}")
endif()
message(STATUS "room check: ${index} cases and a tree of unlisted headers as expected; ARCHITECTURE.md names every room")
