# The Debian package: `cpack -G DEB` in a build tree (./dev.sh package).
#
# It holds what the install rules install, nothing else: the two programs with
# the Languages folder and license.txt in lib/lumacue, their links in bin, the
# desktop entry, metainfo, icon, manual pages and changelog. Tests and benchmarks have no
# install rules, so a test build packs the same files as a release build.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumacue)
set(CPACK_PACKAGE_VENDOR TALVEXA)
# The version record carries four parts; a package version carries three.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_CONTACT "TALVEXA <lumacue@talvexa.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${LUMACUE_HOME_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "subtitle translator with offline and online engines")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Lumacue opens a subtitle file (SubRip, WebVTT or plain text), translates it
line by line and saves the translation as a new UTF-8 file with the same
structure. Cue numbers, timing lines and blank lines pass through unchanged.

It translates offline through Apertium (install apertium and a language pair
such as apertium-eng-spa), offline through Argos Translate in a Python
environment of your own, or online through Microsoft Azure Translator, DeepL,
LibreTranslate or a chat model server with your own key or server. Single
lines can be edited, deleted and copied before saving.

The package also holds lumacue-cli, which runs the same translation without
a window, for scripts: one file, or whole folders at once.")
# The program is one folder plus links; /usr is where Debian puts packages.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}")
# Depends is worked out from the libraries the programs link (dpkg-shlibdeps).
# Qt loads its platform plugins at run time, which no link line shows, and
# Debian's Qt only recommends them: without them the window cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# Offline translation without a Python environment; apertium alone brings no
# language pair, so the README's first example needs English-Spanish too.
# ffmpeg reads the subtitle tracks of video files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "apertium, apertium-eng-spa, ffmpeg")
# For making the Python environment that Argos Translate runs in.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3-venv)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

find_program(LUMACUE_DPKG dpkg)
if(LUMACUE_DPKG)
    execute_process(COMMAND ${LUMACUE_DPKG} --print-architecture
        OUTPUT_VARIABLE LUMACUE_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT LUMACUE_DEB_ARCHITECTURE)
    # Not a Debian system: cpack -G DEB still works, named after the processor.
    set(LUMACUE_DEB_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LUMACUE_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_FILE_NAME "${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${LUMACUE_DEB_ARCHITECTURE}.deb")

include(CPack)
