# Run by cmake --install: the manual pages, with the paths of the prefix they are
# installed under, and the changelog, each compressed as Debian keeps them.
# Set before: ROMWEAVE_VERSION, ROMWEAVE_MAN_SOURCE, ROMWEAVE_DOC_BUILD, ROMWEAVE_MANDIR, ROMWEAVE_DATADIR,
# ROMWEAVE_LIBDIR, ROMWEAVE_DOCDIR (the last four relative to the prefix).

# installed/name.gz in ROMWEAVE_DOC_BUILD from text, without a time stamp, so that a
# package is the same whenever it is made.
function(compress name text)
    set(plain "${ROMWEAVE_DOC_BUILD}/installed/${name}")
    file(WRITE "${plain}" "${text}")
    execute_process(COMMAND gzip -9 -n -c "${plain}" OUTPUT_FILE "${plain}.gz" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip failed on ${name}")
    endif()
endfunction()

foreach(page romweave.1 sampgen.1 pairgen.1 romdump.1 romplot.1 romcheck.1 wavtext.1)
    file(READ "${ROMWEAVE_MAN_SOURCE}/${page}" text)
    string(REPLACE "/usr/share/romweave/" "${CMAKE_INSTALL_PREFIX}/${ROMWEAVE_DATADIR}/romweave/" text "${text}")
    string(REPLACE "/usr/lib/romweave/" "${CMAKE_INSTALL_PREFIX}/${ROMWEAVE_LIBDIR}/romweave/" text "${text}")
    # The footer and the --version example name the version the build knows.
    string(REGEX REPLACE "(romweave|sampgen|pairgen|romdump|romplot|romcheck|wavtext) [0-9]+[.][0-9]+[.][0-9]+\"" "\\1 ${ROMWEAVE_VERSION}\"" text "${text}")
    compress(${page} "${text}")
    file(INSTALL "${ROMWEAVE_DOC_BUILD}/installed/${page}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${ROMWEAVE_MANDIR}/man1")
endforeach()

file(READ "${ROMWEAVE_DOC_BUILD}/changelog" text)
compress(changelog "${text}")
file(INSTALL "${ROMWEAVE_DOC_BUILD}/installed/changelog.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${ROMWEAVE_DOCDIR}")
