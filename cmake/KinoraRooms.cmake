# The rooms (folders under src/) stand in the order of KINORA_SUBSYSTEMS: a room uses only
# rooms listed before it, and the panels (KINORA_PANELS) never use each other. Two things keep
# it so:
#  - each library's own include folder, build/rooms/<room>/, links only to the rooms it may use;
#    a header is compiled with the folders of whichever library's source includes it, though, so
#    this alone refuses nothing (see ARCHITECTURE.md for what the compiler finds);
#  - kinora_check_rooms() stops the configuration, naming the file or the library, when a
#    library links a room it may not use, or when a file includes one: every .h and .cpp file
#    under a room's folder, listed in a library or not, and every generated source a library lists.

# kinora_room_of(<out> <folder>): the room of a folder under src/.
function(kinora_room_of out folder)
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/src" "${folder}")
  string(REGEX MATCH "^[a-z_]+" room "${relative}")
  if(relative MATCHES "^\\.\\." OR NOT room IN_LIST KINORA_SUBSYSTEMS)
    message(FATAL_ERROR "${folder} is in no room of KINORA_SUBSYSTEMS")
  endif()
  set(${out} "${room}" PARENT_SCOPE)
endfunction()

# kinora_room_may_use(<out> <room> <used>): whether <room> may include or link <used>.
function(kinora_room_may_use out room used)
  list(FIND KINORA_SUBSYSTEMS "${room}" room_at)
  list(FIND KINORA_SUBSYSTEMS "${used}" used_at)
  set(allowed FALSE)
  if(used STREQUAL room)
    set(allowed TRUE)
  elseif(used_at GREATER_EQUAL 0 AND used_at LESS room_at)
    set(allowed TRUE)
    if(room IN_LIST KINORA_PANELS AND used IN_LIST KINORA_PANELS)
      set(allowed FALSE)
    endif()
  endif()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# kinora_room_include_dir(<out> <room>): build/rooms/<room>/, holding a link to each room
# folder that <room> may use.
function(kinora_room_include_dir out room)
  set(dir "${PROJECT_BINARY_DIR}/rooms/${room}")
  get_property(made GLOBAL PROPERTY KINORA_ROOM_DIR_${room})
  if(NOT made)
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    foreach(used IN LISTS KINORA_SUBSYSTEMS)
      kinora_room_may_use(allowed ${room} ${used})
      if(allowed AND EXISTS "${PROJECT_SOURCE_DIR}/src/${used}")
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${used}" "${dir}/${used}" SYMBOLIC)
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY KINORA_ROOM_DIR_${room} TRUE)
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# kinora_source_code(<out> <source>): the text of <source> as the preprocessor reads its
# directives: lines end at a line feed, a carriage return or both; continued lines are joined
# first (white space may stand between the backslash and the line end), then each comment a
# space. Comments are found as the compiler finds them, from the left and never inside a string,
# character or raw string literal, so "//" or "/*" in a literal starts none and a "/*" in a "//"
# comment hides nothing. A quote that is never closed (an apostrophe in a word under "#if 0")
# takes the rest of its line, as the compiler's does, so a "/*" after it starts no comment.
function(kinora_source_code out source)
  file(READ "${source}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\r" "\n" text "${text}")
  string(ASCII 11 vertical_tab)
  string(ASCII 12 form_feed)
  string(REGEX REPLACE "\\\\[ \t${vertical_tab}${form_feed}]*\n" "" text "${text}")
  # Every token that may hold a quote, a slash or an apostrophe, leftmost first: a raw string's
  # opening, a name (so that "u8'" or "LR\"" starts a literal of its own), a number (with its
  # digit separators), a string or character literal, a comment.
  set(raw_opening "[uUL8]*R\"[^()\\\\ \t\n\"]*\\(")
  set(token "${raw_opening}|[A-Za-z_][A-Za-z0-9_]*|[0-9][0-9A-Za-z_.']*"
    "|\"[^\"\\\\\n]*(\\\\.[^\"\\\\\n]*)*\"?|'[^'\\\\\n]*(\\\\.[^'\\\\\n]*)*'?"
    "|//[^\n]*|/\\*[^*]*\\*+([^*/][^*]*\\*+)*/")
  string(CONCAT token ${token})
  # Each token is put between two marks no source holds, which leaves the text as it was
  # around them; the comments among them are then told by their first characters.
  string(ASCII 2 open)
  string(ASCII 3 close)
  set(code "")
  while(NOT text STREQUAL "")
    string(REGEX REPLACE "${token}" "${open}\\0${close}" marked "${text}")
    # A raw string ends at its own delimiter, which no expression of tokens finds: the text up
    # to its opening is read, and the text after its end read again.
    string(REGEX MATCH "${open}(${raw_opening})${close}" opening "${marked}")
    set(after "")
    if(opening)
      string(REGEX MATCH "\"([^(]*)\\($" ignored "${CMAKE_MATCH_1}")
      set(closing ")${CMAKE_MATCH_1}\"")
      string(FIND "${marked}" "${opening}" at)
      string(LENGTH "${opening}" length)
      math(EXPR rest_at "${at} + ${length}")
      string(SUBSTRING "${marked}" ${rest_at} -1 after)
      string(SUBSTRING "${marked}" 0 ${at} marked)
      string(APPEND marked "\"\"")
      string(REGEX REPLACE "[${open}${close}]" "" after "${after}")
      string(FIND "${after}" "${closing}" end)
      if(end LESS 0)
        set(after "")
      else()
        string(LENGTH "${closing}" length)
        math(EXPR end "${end} + ${length}")
        string(SUBSTRING "${after}" ${end} -1 after)
      endif()
    endif()
    string(REGEX REPLACE "${open}/[/*][^${close}]*${close}" " " marked "${marked}")
    string(REGEX REPLACE "[${open}${close}]" "" marked "${marked}")
    string(APPEND code "${marked}")
    set(text "${after}")
  endwhile()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

# kinora_source_room_faults(<out> <room> <source>): one line per include of <source> that
# <room> may not use: a room above it or a panel beside it, named in "…" or <…>, or any path
# through ".." or from "/", which would reach a room without naming it.
function(kinora_source_room_faults out room source)
  set(faults "")
  file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
  kinora_source_code(text "${source}")
  # A directive's "#" may be spelt "%:" and have any white space of a line around it, form
  # feeds and vertical tabs too; the file may open with a UTF-8 byte-order mark. #include_next
  # and #import include a file as #include does.
  string(ASCII 239 187 191 byte_order_mark)
  string(ASCII 11 vertical_tab)
  string(ASCII 12 form_feed)
  set(blank "[ \t${vertical_tab}${form_feed}]*")
  string(REGEX MATCHALL "(^${byte_order_mark}|^|\n)${blank}(#|%:)${blank}(include|include_next|import)${blank}[\"<][^\n]*"
    includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^${byte_order_mark}" "" line "${line}")
    string(STRIP "${line}" line)
    string(REGEX MATCH "[\"<]([^\">]*)[\">]" ignored "${line}")
    set(path "${CMAKE_MATCH_1}")
    # "./inspector/…" names the room as "inspector/…" does.
    while(path MATCHES "^\\./+(.*)$")
      set(path "${CMAKE_MATCH_1}")
    endwhile()
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND faults "\n  ${shown} (${room}): ${line} (a path through \"..\")")
      continue()
    endif()
    if(path MATCHES "^/")
      string(APPEND faults "\n  ${shown} (${room}): ${line} (an absolute path)")
      continue()
    endif()
    string(REGEX MATCH "^([a-z_]+)/" ignored "${path}")
    set(used "${CMAKE_MATCH_1}")
    if(used IN_LIST KINORA_SUBSYSTEMS)
      kinora_room_may_use(allowed ${room} ${used})
      if(NOT allowed)
        string(APPEND faults "\n  ${shown} (${room}): ${line}")
      endif()
    endif()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# kinora_tree_room_faults(<out>): the faults of every source and header under src/<room>/,
# whether a library lists it or not: a header only ever included compiles into its room too.
function(kinora_tree_room_faults out)
  set(faults "")
  foreach(room IN LISTS KINORA_SUBSYSTEMS)
    set(globs "${PROJECT_SOURCE_DIR}/src/${room}/*.h" "${PROJECT_SOURCE_DIR}/src/${room}/*.cpp")
    if(CMAKE_SCRIPT_MODE_FILE)
      file(GLOB_RECURSE files LIST_DIRECTORIES false ${globs})
    else()
      # A file added later checks at the next build, not only at a fresh configuration.
      file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${globs})
    endif()
    list(SORT files)
    foreach(file IN LISTS files)
      kinora_source_room_faults(file_faults ${room} "${file}")
      string(APPEND faults "${file_faults}")
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# kinora_check_rooms(): called once every library is declared.
function(kinora_check_rooms)
  get_property(targets GLOBAL PROPERTY KINORA_ROOM_TARGETS)
  set(faults "")
  foreach(target IN LISTS targets)
    get_target_property(room ${target} KINORA_ROOM)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(TARGET "${link}")
        get_target_property(used "${link}" KINORA_ROOM)
        if(used)
          kinora_room_may_use(allowed ${room} ${used})
          if(NOT allowed)
            string(APPEND faults "\n  ${target} (${room}) links ${link} (${used})")
          endif()
        endif()
      endif()
    endforeach()
    # Sources under src/ are read below, with every other file of their room's folder.
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}")
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE in_checkout)
      if(in_checkout OR NOT source MATCHES "\\.(h|cpp)$" OR NOT EXISTS "${source}")
        continue()
      endif()
      kinora_source_room_faults(source_faults ${room} "${source}")
      string(APPEND faults "${source_faults}")
    endforeach()
  endforeach()
  kinora_tree_room_faults(tree_faults)
  string(APPEND faults "${tree_faults}")
  if(faults)
    list(JOIN KINORA_SUBSYSTEMS " " order)
    list(JOIN KINORA_PANELS " " panels)
    message(FATAL_ERROR "A room uses a room above it or a panel beside it, or includes through \"..\" or from \"/\":${faults}\n"
      "The rooms, lowest first (KINORA_SUBSYSTEMS in CMakeLists.txt): ${order}; the panels, "
      "which never use each other: ${panels}. Move what both need down to a room below them both.")
  endif()
endfunction()
