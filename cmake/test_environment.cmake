# The environment of a Qt test on the offscreen platform: an XDG_RUNTIME_DIR
# of its own (two Qt programs must not share one), the tests' fonts (below)
# and nothing of the desktop that ctest was started from: its X and Wayland
# displays (a bus could be started on the X one), its bus, its Qt look.
# tools/launcher.py leaves the same variables out of what it starts.
set(LETTRIMO_DESKTOP_VARIABLES
  XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR QT_QPA_PLATFORMTHEME
  QT_STYLE_OVERRIDE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION
  KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID)

# The fonts of every test that starts Wine or a Qt program: a fontconfig
# configuration of their own (FONTCONFIG_FILE, which Wine's and Qt's
# fontconfig read) naming only the fonts that scripts/setup installs, so
# that what else the machine has installed (fonts-liberation comes with
# chromium, for one) changes no pixel and no line start. Wine's own faces
# (Tahoma, which stands in for MS Shell Dlg) are DejaVu Sans in every prefix
# that scripts/wine-prefix makes.
set(LETTRIMO_TEST_FONTS
  DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf DejaVuSerif.ttf
  DejaVuSerif-Bold.ttf)  # fonts-dejavu-core
set(LETTRIMO_TEST_FONTS_DIR ${CMAKE_BINARY_DIR}/test-fonts)
set(LETTRIMO_FONTCONFIG_FILE ${LETTRIMO_TEST_FONTS_DIR}/fonts.conf)
if(CMAKE_HOST_UNIX)
  file(REMOVE_RECURSE ${LETTRIMO_TEST_FONTS_DIR}/files)
  file(MAKE_DIRECTORY ${LETTRIMO_TEST_FONTS_DIR}/files)
  foreach(font IN LISTS LETTRIMO_TEST_FONTS)
    set(path /usr/share/fonts/truetype/dejavu/${font})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${path} is missing: scripts/setup installs it (fonts-dejavu-core)")
    endif()
    file(CREATE_LINK ${path} ${LETTRIMO_TEST_FONTS_DIR}/files/${font} SYMBOLIC)
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/test_fonts.conf.in ${LETTRIMO_FONTCONFIG_FILE} @ONLY)
  # Its cache made once here, not by the first tests that start side by side.
  find_program(LETTRIMO_FC_CACHE fc-cache)
  if(LETTRIMO_FC_CACHE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env FONTCONFIG_FILE=${LETTRIMO_FONTCONFIG_FILE}
                            ${LETTRIMO_FC_CACHE} ${LETTRIMO_TEST_FONTS_DIR}/files
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()

#   lettrimo_test_fonts(TEST...)
# The tests' own fonts for each TEST.
function(lettrimo_test_fonts)
  foreach(test IN LISTS ARGN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
                 FONTCONFIG_FILE=${LETTRIMO_FONTCONFIG_FILE})
  endforeach()
endfunction()

#   lettrimo_offscreen_qt_test(TEST [NAME=VALUE...])
function(lettrimo_offscreen_qt_test test)
  set(runtime ${CMAKE_BINARY_DIR}/test-runtime/${test})
  file(MAKE_DIRECTORY ${runtime})
  file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(left_out)
  foreach(variable IN LISTS LETTRIMO_DESKTOP_VARIABLES ITEMS DISPLAY)
    list(APPEND left_out "${variable}=unset:")
  endforeach()
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${LETTRIMO_FONTCONFIG_FILE};${ARGN}"
    ENVIRONMENT_MODIFICATION "${left_out};XDG_RUNTIME_DIR=set:${runtime}")
endfunction()
