# Installs the map page to share/geofold/map, with the libraries it names
# in its package.json. Debian's packages of JavaScript libraries
# (libjs-NAME, under /usr/share/javascript, where the page looks for them)
# are left to Debian: GEOFOLD_MAP_DEBIAN_DEPENDS lists them for the
# package's Depends. Every other library's dist folder is installed as the
# folder NAME beside the page, where the page looks for it, from npm's copy
# in the source tree (tools/install-npm-packages examples/map), so that a
# copy of the page works offline; its license joins the copyright file.

# The page's libraries that Debian packages, by their npm names.
set(geofold_map_debian_libraries leaflet)

set(map_source ${PROJECT_SOURCE_DIR}/examples/map)
set(map_destination ${CMAKE_INSTALL_DATADIR}/geofold/map)

# Every file of the page, whatever files it grows; not locs.js, which
# geofold writes into a copy, nor the npm folder.
install(DIRECTORY ${map_source}/ DESTINATION ${map_destination}
        FILES_MATCHING PATTERN "*.html" PATTERN "*.js" PATTERN "*.cjs" PATTERN "*.css" PATTERN "package.json" PATTERN ".npmrc"
        PATTERN "node_modules" EXCLUDE PATTERN "locs.js" EXCLUDE)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${map_source}/package.json)
file(READ ${map_source}/package.json manifest)
string(JSON library_count ERROR_VARIABLE no_libraries LENGTH "${manifest}" dependencies)
set(GEOFOLD_MAP_DEBIAN_DEPENDS "")
set(bundled_libraries "")
if(NOT no_libraries AND library_count GREATER 0)
  math(EXPR last "${library_count} - 1")
  foreach(index RANGE ${last})
    string(JSON library MEMBER "${manifest}" dependencies ${index})
    if(library IN_LIST geofold_map_debian_libraries)
      list(APPEND GEOFOLD_MAP_DEBIAN_DEPENDS libjs-${library})
    else()
      list(APPEND bundled_libraries ${library})
      # OPTIONAL: without npm's copy the page says what is missing.
      install(DIRECTORY ${map_source}/node_modules/${library}/dist/
              DESTINATION ${map_destination}/${library} OPTIONAL)
    endif()
  endforeach()
endif()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(CODE "set(geofold_npm_folder \"${map_source}/node_modules\")
set(geofold_bundled_libraries \"${bundled_libraries}\")
set(geofold_copyright \"${CMAKE_INSTALL_DOCDIR}/copyright\")
set(geofold_map_destination \"${map_destination}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/append_licenses.cmake)
