# CPack runs this after making the zip, before copying it out. CPack's own
# zip lists the files in the order the file system reads the folder, which
# differs between file systems, and stores each file's access and change
# times. Where Info-ZIP's zip is found, the zip is made again from the same
# staged files, in name order, with no extra fields (zip -X: no owners, no
# times beyond the entry's own), each file stamped with SOURCE_DATE_EPOCH
# where it is set (a release).
find_program(zip_program zip)
if(NOT zip_program)
  message(STATUS "zip not found: the entries stay in CPack's order")
  return()
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT files)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}" -- ${files}
                  WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}")
  # A zip's times are local times: those of UTC.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC
                          "${zip_program}" -X -D -q -9 "${package}" -- ${files}
                  WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
