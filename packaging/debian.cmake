# The Debian package, made by cpack -G DEB in a build folder (tools/build-deb
# does it all). It carries whatever the install rules install, so a new
# program or manual page needs an install rule and nothing here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME geofold)
set(CPACK_PACKAGE_VENDOR "the Geofold developers")
set(CPACK_PACKAGE_CONTACT "Geofold maintainers <maintainers@geofold.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a tree of photo folders into the markers of a web map")
set(CPACK_PACKAGE_DESCRIPTION
"Geofold walks a tree of photo folders and reads the small place lists
(location.info) found there: a title, a date, coordinates and a picture
for each place. It melds places that lie close together into one group,
orders every group by date and writes locs.js, a JavaScript file with one
map marker per group, each labelled with its places, dates and thumbnails.
.
geofold-places works on the place lists: check reports their mistakes
line by line, export writes the groups as GeoJSON, KML or GPX for other
maps, import writes the place lists from the GPS positions that phones and
cameras store in the pictures, and publish writes a static map site that
loads only what is in view.
.
The package includes a map page that shows locs.js offline with the
Leaflet library of the libjs-leaflet package.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The libraries of the programs come from dpkg-shlibdeps; the map page
# needs Debian's Leaflet, which no binary links (packaging/map_page.cmake).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN GEOFOLD_MAP_DEBIAN_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

set(CPACK_GEOFOLD_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stage-debian.cmake)

include(CPack)
