# CPack runs this after making the zip, before copying it out: its entries
# in name order (sort_zip.py says why).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND "${CPACK_LETTRIMO_PYTHON3}" -B "${CPACK_LETTRIMO_SORT_ZIP}" "${package}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
