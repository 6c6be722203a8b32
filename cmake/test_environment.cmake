# The environment of a Qt test on the offscreen platform: an XDG_RUNTIME_DIR
# of its own (two Qt programs must not share one) and nothing of the desktop
# that ctest was started from: its X and Wayland displays (a bus could be
# started on the X one), its bus, its Qt look.
# tools/launcher.py leaves the same variables out of what it starts.
set(LETTRIMO_DESKTOP_VARIABLES
  XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR QT_QPA_PLATFORMTHEME
  QT_STYLE_OVERRIDE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION
  KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID)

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
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARGN}"
    ENVIRONMENT_MODIFICATION "${left_out};XDG_RUNTIME_DIR=set:${runtime}")
endfunction()
