# The rooms (folders under src/) stand in the order of KINORA_SUBSYSTEMS: a room uses only
# rooms listed before it, and the panels (KINORA_PANELS) never use each other. Two things keep
# it so:
#  - each library sees only its own include folder, build/rooms/<room>/, which links to the
#    rooms it may use, so an include from a room above does not compile;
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

# kinora_source_room_faults(<out> <room> <source>): one line per include of <source> that
# <room> may not use: a room above it, a panel beside it, or any path through ".." or from
# "/", which would reach a room without naming it.
function(kinora_source_room_faults out room source)
  set(faults "")
  file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
  # The preprocessor reads a comment as a space and a backslash at a line's end as no break,
  # so "#include /* ... */ "path"" includes as well: read the lines as it does.
  file(READ "${source}" text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
  string(REGEX REPLACE "\\\\\n" "" text "${text}")
  string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[ \t]*[\"<][^\n]*" includes "${text}")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    string(REGEX MATCH "[\"<]([^\">]*)[\">]" ignored "${line}")
    set(path "${CMAKE_MATCH_1}")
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
    if(line MATCHES "\"" AND used IN_LIST KINORA_SUBSYSTEMS)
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
