# Runs in cpack between staging the installed files and packing them, and
# finishes the staged tree as Debian wants it, where a plain cmake --install
# keeps the files as they are. Whatever an install rule stages is caught,
# whichever program or manual page it belongs to.

set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Stripped as dh_strip does: the symbols and the compiler's notes serve no user.
file(GLOB staged_programs "${staged}/bin/*" "${staged}/sbin/*")
foreach(file IN LISTS staged_programs)
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT IS_SYMLINK "${file}" AND magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_GEOFOLD_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip failed on ${file}")
    endif()
  endif()
endforeach()

# Manual pages, the changelog and the README compressed, as Debian wants
# documents of more than 4 KB; -n leaves out the name and time, so a rebuild
# packs the same bytes.
file(GLOB_RECURSE staged_manuals "${staged}/share/man/*.[1-9]")
file(GLOB staged_changelogs "${staged}/share/doc/*/changelog" "${staged}/share/doc/*/README.md")
foreach(file IN LISTS staged_manuals staged_changelogs)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endforeach()

# Not file(INSTALL), which would put the file under DESTDIR a second time.
set(overrides "${staged}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${staged}/share/lintian/overrides")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" "${overrides}")
file(CHMOD "${overrides}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
