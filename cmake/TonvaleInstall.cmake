# Install rules (GNU install directories) and the Debian package.
#
#   bin/                tonvale, tonvale-cli, tonvale-play
#   share/tonvale/      setting.ini (the defaults), languages/, help/ -- found
#                       at run time as bin/../share/tonvale, so a moved
#                       installation still works
#   share/applications, share/metainfo, share/icons/hicolor/<n>x<n>/apps,
#   share/man/man1, share/doc/tonvale (copyright: the licence), completions
#   for bash (share/bash-completion/completions), zsh
#   (share/zsh/vendor-completions) and fish (share/fish/vendor_completions.d)
#
# "cmake --build build --target programs" builds what is installed and nothing
# else; "cmake --install build" and "cpack -G DEB" (in build/) then install it
# or package it without building the tests.
include(GNUInstallDirs)

set(TONVALE_APP_ID org.tonvale.Tonvale)
# The project has no home page yet: when one is given, the package's Homepage
# field and the AppStream file's url name it.
if(TONVALE_HOMEPAGE STREQUAL "https://tonvale.org")
  unset(TONVALE_HOMEPAGE CACHE)  # a made-up default that older build folders keep
endif()
set(TONVALE_HOMEPAGE "" CACHE STRING "The project's home page (package and AppStream), if any")
set(TONVALE_MAINTAINER "Tonvale maintainers <maintainers@users.noreply.c-seed-86fdf12c.example>"
  CACHE STRING "The package's Maintainer field")
set(TONVALE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tonvale)
# The path from the installed executables to the data, compiled into the
# program (i18n/paths.cpp).
file(RELATIVE_PATH TONVALE_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/tonvale)
if(TARGET tonvale_i18n)
  target_compile_definitions(tonvale_i18n PRIVATE TONVALE_DATA_FROM_BIN="${TONVALE_DATA_FROM_BIN}")
endif()

# Installing never builds the tests: build the "programs" target first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Files made at build time: manual pages (version filled in, gzip -9n as
# Debian wants them), the AppStream file and the package's changelog.
set(gen ${CMAKE_BINARY_DIR}/install-files)
set(made_files)
foreach(page tonvale tonvale-cli tonvale-play)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${CMAKE_SOURCE_DIR}/docs/${page}.1 ${gen}/${page}.1 @ONLY)
  list(APPEND gz_inputs ${gen}/${page}.1)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${gen}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright ${gen}/copyright @ONLY)
list(APPEND gz_inputs ${gen}/changelog)
foreach(input ${gz_inputs})
  add_custom_command(OUTPUT ${input}.gz
    COMMAND gzip -9nc ${input} > ${input}.gz
    DEPENDS ${input} VERBATIM)
  list(APPEND made_files ${input}.gz)
endforeach()
set(TONVALE_HOMEPAGE_URL "")
if(TONVALE_HOMEPAGE)
  set(TONVALE_HOMEPAGE_URL "<url type=\"homepage\">${TONVALE_HOMEPAGE}</url>")
endif()
configure_file(${CMAKE_SOURCE_DIR}/res/desktop/${TONVALE_APP_ID}.metainfo.xml.in
  ${gen}/${TONVALE_APP_ID}.metainfo.xml @ONLY)
add_custom_target(tonvale_install_files ALL DEPENDS ${made_files})

set(installed_programs tonvale-cli tonvale-play)
if(TARGET tonvale)
  list(APPEND installed_programs tonvale)
endif()
add_custom_target(programs DEPENDS ${installed_programs} tonvale_runtime_files tonvale_install_files)

install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) also drops the compiler's notes, as
# Debian's own packages do.
foreach(program ${installed_programs})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
  endif()")
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/res/setting.ini DESTINATION ${TONVALE_INSTALL_DATADIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/res/languages ${CMAKE_SOURCE_DIR}/res/help
  DESTINATION ${TONVALE_INSTALL_DATADIR})
install(FILES ${gen}/tonvale.1.gz ${gen}/tonvale-cli.1.gz ${gen}/tonvale-play.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/res/completion/tonvale-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/res/completion/_tonvale-cli
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_SOURCE_DIR}/res/completion/tonvale-cli.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${gen}/copyright ${gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tonvale)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tonvale)
if(TARGET tonvale)
  install(FILES ${CMAKE_SOURCE_DIR}/res/desktop/${TONVALE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${gen}/${TONVALE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${CMAKE_SOURCE_DIR}/res/artwork/icons/tonvale-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tonvale.png)
  endforeach()
endif()

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvale)
set(CPACK_PACKAGE_VENDOR "The Tonvale developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TONVALE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio cutter, splitter and joiner")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TONVALE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(TONVALE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TONVALE_HOMEPAGE})
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform plugin is loaded at run time, so no library
# dependency brings it: without it the window would run through XWayland.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland")
# Fonts for all eleven interface languages (CJK and Arabic included).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tonvale cuts a stretch out of an audio file losslessly: the compressed
packets are copied unchanged, so the clip keeps the input's format. When a
copy is not possible it writes the clip in another format instead.
.
It splits a file into parts at typed times, into equal lengths, by the
tracks of a cue sheet or at the silences between sounds, and joins a list
of files into one MP3, M4A, Opus, FLAC or WAV file, or without re-encoding
when the files match. No input file is ever changed.
.
The window has a built-in player and shows the loaded file's waveform; its
interface speaks eleven languages. The command-line program tonvale-cli
probes, cuts, splits, joins and plays files with the same engine; bash, zsh
and fish complete its commands and options.")
include(CPack)
