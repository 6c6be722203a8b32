# The compiler and linker flags Debian builds its packages with, as
# dpkg-buildflags gives them to a package that asks for every hardening
# feature (DEB_BUILD_MAINT_OPTIONS=hardening=+all): on Debian 12 the strong
# stack protector, _FORTIFY_SOURCE, format checks, full RELRO and immediate
# binding (its compiler makes position-independent executables itself). For
# every target of the build that makes the Linux package.
#
# Debian 12's dpkg-buildflags (1.21) does not know the two features that
# Debian 12's hardening-check also checks and later dpkg releases add to
# hardening=+all (stackclash; branch, on amd64 and i386): where it lacks
# them, the package adds their flags as a package does, through
# DEB_CXXFLAGS_MAINT_APPEND.
find_program(LETTRIMO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT LETTRIMO_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: built without Debian's flags")
  return()
endif()
set(maint DEB_BUILD_MAINT_OPTIONS=hardening=+all)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${maint}
                        ${LETTRIMO_DPKG_BUILDFLAGS} --query-features hardening
                OUTPUT_VARIABLE features COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH OUTPUT_VARIABLE arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(append "")
if(NOT features MATCHES "Feature: stackclash\n")
  list(APPEND append -fstack-clash-protection)
endif()
if(NOT features MATCHES "Feature: branch\n" AND arch MATCHES "^(amd64|i386)$")
  list(APPEND append -fcf-protection)
endif()
if(append)
  list(JOIN append " " append)
  list(APPEND maint "DEB_CXXFLAGS_MAINT_APPEND=${append}")
endif()
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
  # From the source folder, so that its file-prefix map is the build's own.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${maint}
                          ${LETTRIMO_DPKG_BUILDFLAGS} --get ${flags}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(value UNIX_COMMAND "${value}")
  set(LETTRIMO_${flags} ${value})
endforeach()
message(STATUS "Debian's build flags: ${LETTRIMO_CPPFLAGS} ${LETTRIMO_CXXFLAGS} / ${LETTRIMO_LDFLAGS}")
add_compile_options(${LETTRIMO_CPPFLAGS} ${LETTRIMO_CXXFLAGS})
add_link_options(${LETTRIMO_LDFLAGS})
