# geofold_add_stage(NAME SOURCES file... [USES stage...])
# Adds the static library geofold_NAME from the folder NAME. Its sources and
# its users include its headers as "NAME/header.h" through a folder of its
# own in the build tree that holds a link to NAME alone, so the source tree
# itself, and with it every other stage, is never on an include path.
function(geofold_add_stage name)
  cmake_parse_arguments(PARSE_ARGV 1 stage "" "" "SOURCES;USES")
  set(root ${CMAKE_BINARY_DIR}/stage-includes/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  endif()
  add_library(geofold_${name} STATIC ${stage_SOURCES})
  target_include_directories(geofold_${name} PUBLIC ${root})
  set(uses)
  foreach(used IN LISTS stage_USES)
    list(APPEND uses geofold_${used})
  endforeach()
  target_link_libraries(geofold_${name} PUBLIC ${uses} Qt6::Core)
endfunction()
