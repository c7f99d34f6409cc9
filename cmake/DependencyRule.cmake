# The dependency rule between folders, enforced when the project is configured.
#
# Every library folder names the folders its code may include (and so the libraries it may
# link). Dependencies point one way: the card rules, the wire records, the table and the
# channel know nothing of the engine, so a server links them without any screen; the engine
# knows nothing of cards; the game client knows nothing of the hall or the account services.
# A folder always may include itself. Includes name their folder ("rules/CardLogic.h"): an
# include without one breaks the rule too.
#
# ddz_library() checks the sources and headers of its folder against the rule and registers
# the target; ddz_check_dependency_rule() (called once at the end of the top-level
# CMakeLists.txt) checks every link between registered targets. A break fails the configure
# step with the file and the include, or the two targets, named.

# folder : the folders it may include (besides itself)
set(DDZ_DEPENDENCY_RULE
  "common:"
  "proto:common"
  "rules:common"
  "table:common proto rules"
  "net:common proto"
  "net/peer:common proto net"
  "net/engine:common proto net engine"
  "net/facade:common proto net net/engine engine"
  "engine:"
  "engine/sdl:engine"
  "texts:"
  "focus:engine"
  "shell:common engine focus texts net net/engine net/facade"
  "platform:common engine shell texts"
  "client/model:common proto rules"
  "client:common proto rules table engine focus shell texts net net/engine client/model"
  "services:common proto rules engine focus shell texts net net/engine net/facade platform"
  "hall:common proto rules table client services net net/engine net/facade net/peer engine focus shell texts platform"
  "tools/content:"
  "server/net:common proto net"
  "server/store:common"
  "server/logon:common proto rules net server/net server/store"
  "server/room:common proto rules table net server/net server/store"
  "server/app:common proto rules table net server/net server/store server/logon server/room"
)

# The folders of the rule, longest first, so that "net/facade/X.h" is in net/facade.
function(_ddz_rule_folders out)
  set(folders "")
  foreach(entry IN LISTS DDZ_DEPENDENCY_RULE)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 folder)
    list(APPEND folders "${folder}")
  endforeach()
  list(SORT folders COMPARE STRING ORDER DESCENDING)
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# The folders `folder` may include: itself and its entry; "<none>" when it has no entry.
function(ddz_may_include folder out)
  foreach(entry IN LISTS DDZ_DEPENDENCY_RULE)
    string(FIND "${entry}" ":" colon)
    string(SUBSTRING "${entry}" 0 ${colon} name)
    if(name STREQUAL folder)
      math(EXPR start "${colon} + 1")
      string(SUBSTRING "${entry}" ${start} -1 allowed)
      separate_arguments(allowed)
      set(${out} "${folder};${allowed}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "<none>" PARENT_SCOPE)
endfunction()

# The rule folder of a source folder (absolute), relative to Classes/ or the project root.
function(ddz_rule_folder_of dir root out)
  file(RELATIVE_PATH rel "${root}/Classes" "${dir}")
  if(rel MATCHES "^\\.\\.")
    file(RELATIVE_PATH rel "${root}" "${dir}")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# The rule folder an include path names ("" when it names none of the rule's folders).
function(ddz_folder_of_include path out)
  _ddz_rule_folders(folders)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      set(${out} "${folder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Checks every quoted include of `files` (code of `folder`) against the rule. An include of
# one of the files checked is the code's own and always allowed.
function(ddz_check_includes folder)
  ddz_may_include("${folder}" allowed)
  if(allowed STREQUAL "<none>")
    message(SEND_ERROR "dependency rule: folder ${folder} has no entry in cmake/DependencyRule.cmake")
    return()
  endif()
  foreach(file IN LISTS ARGN)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
      if(NOT path MATCHES "/")
        message(SEND_ERROR "dependency rule: ${file} includes \"${path}\" without its folder")
        continue()
      endif()
      set(own FALSE)
      foreach(root IN ITEMS "${PROJECT_SOURCE_DIR}/Classes" "${PROJECT_SOURCE_DIR}")
        if("${root}/${path}" IN_LIST ARGN)
          set(own TRUE)
        endif()
      endforeach()
      if(own)
        continue()
      endif()
      ddz_folder_of_include("${path}" target_folder)
      if(target_folder STREQUAL "" OR NOT target_folder IN_LIST allowed)
        message(SEND_ERROR
          "dependency rule: ${file} (folder ${folder}) may not include \"${path}\"")
      endif()
    endforeach()
  endforeach()
endfunction()

# Checks the folder's code and registers `target` as the library of rule folder `folder`.
# With ONLY_OWN_FILES the code is the target's sources and the headers of the same names
# (a library with a narrower rule than the rest of its folder, such as client/model).
function(ddz_register_library target folder)
  cmake_parse_arguments(ARG "ONLY_OWN_FILES" "" "" ${ARGN})
  set_property(TARGET ${target} PROPERTY DDZ_RULE_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY DDZ_RULE_TARGETS ${target})
  set(code "")
  if(NOT ARG_ONLY_OWN_FILES)
    file(GLOB code LIST_DIRECTORIES false "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
         "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  get_target_property(sources ${target} SOURCES)
  if(sources)
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
      endif()
      if(EXISTS "${source}")
        list(APPEND code "${source}")
      endif()
      string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
      if(ARG_ONLY_OWN_FILES AND EXISTS "${header}")
        list(APPEND code "${header}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES code)
  endif()
  ddz_check_includes("${folder}" ${code})
endfunction()

# What `target` links itself: its link libraries and its usage requirements, once each. A
# private dependency of a static library appears as $<LINK_ONLY:name> and counts by its name.
function(_ddz_direct_links target out)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  if(usage)
    list(APPEND links ${usage})
  endif()
  list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
  list(REMOVE_DUPLICATES links)
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

# Every link between registered libraries must follow the rule (run once, at the end).
function(ddz_check_dependency_rule)
  get_property(targets GLOBAL PROPERTY DDZ_RULE_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} DDZ_RULE_FOLDER)
    ddz_may_include("${folder}" allowed)
    _ddz_direct_links(${target} links)
    foreach(link IN LISTS links)
      if(TARGET ${link})
        get_target_property(link_folder ${link} DDZ_RULE_FOLDER)
        if(link_folder AND NOT link_folder IN_LIST allowed)
          message(SEND_ERROR "dependency rule: ${target} (folder ${folder}) may not link "
                             "${link} (folder ${link_folder})")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# Every target that `target` links, directly or through what it links (names, in the order
# found).
function(ddz_collect_links target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current})
      continue()
    endif()
    _ddz_direct_links(${current} links)
    foreach(link IN LISTS links)
      if(NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(_ddz_check_no_link)
  cmake_parse_arguments(ARG "" "" "FORBIDDEN;TARGETS" ${ARGN})
  foreach(target IN LISTS ARG_TARGETS)
    ddz_collect_links(${target} links)
    foreach(forbidden IN LISTS ARG_FORBIDDEN)
      if(forbidden IN_LIST links)
        message(SEND_ERROR "dependency rule: ${target} links ${forbidden}, directly or through "
                           "what it links, and must not")
      endif()
    endforeach()
  endforeach()
endfunction()

# ddz_require_no_link(FORBIDDEN lib... TARGETS target...): programs and tests, which the
# folder rule does not cover, that must stay free of a library (the table's programs of the
# engine). Checked at the end of the top directory, so links added later count as well.
function(ddz_require_no_link)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\"
    CALL _ddz_check_no_link ${ARGN})")
endfunction()
