# Lays out the icon group and its images from one .ico file as raw
# resources. windres would number an .ico's images itself; the images keep
# their own ids this way, and their bytes stay exactly those of the file.
#   cmake -DICO=lettrimo.ico -DOUT=lettrimo_icon.rc -P icon_resources.cmake

file(READ "${ICO}" hex HEX)

# A little-endian field of `size` bytes at byte `offset`.
function(read_le out offset size)
  set(value "")
  math(EXPR last "${size} - 1")
  foreach(i RANGE ${last})
    math(EXPR at "(${offset} + ${i}) * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    set(value "${byte}${value}")
  endforeach()
  math(EXPR value "0x${value}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Bytes as the 16-bit little-endian words of a raw resource block.
function(words out hex_bytes)
  string(REGEX REPLACE "(..)(..)" "0x\\2\\1," text "${hex_bytes}")
  string(REPEAT "0x....," 16 line)  # CMake's regular expressions have no {n}
  string(REGEX REPLACE "(${line})" "\\1\n  " text "${text}")
  string(REGEX REPLACE ",(\n  )?$" "" text "${text}")
  set(${out} "  ${text}" PARENT_SCOPE)
endfunction()

read_le(reserved 0 2)
read_le(type 2 2)
read_le(count 4 2)
if(NOT reserved EQUAL 0 OR NOT type EQUAL 1 OR count EQUAL 0)
  message(FATAL_ERROR "${ICO} is not an icon file")
endif()

set(first_id 30001)
get_filename_component(name "${ICO}" NAME)
set(rc "// Generated from ${name} by icon_resources.cmake.\n")
set(group "0000" "0100")  # GRPICONDIR: reserved, type 1 (icon)
string(SUBSTRING "${hex}" 8 4 count_hex)
list(APPEND group "${count_hex}")
set(images "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  math(EXPR entry "6 + 16 * ${i}")
  read_le(bytes "${entry} + 8" 4)
  read_le(offset "${entry} + 12" 4)
  math(EXPR id "${first_id} + ${i}")
  # The group entry is the file's entry with the image's resource id in
  # place of its offset in the file.
  math(EXPR at "${entry} * 2")
  string(SUBSTRING "${hex}" ${at} 24 head)
  math(EXPR id_hex "${id}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${id_hex}" 2 -1 id_hex)
  string(SUBSTRING "${id_hex}" 2 2 id_lo)
  string(SUBSTRING "${id_hex}" 0 2 id_hi)
  list(APPEND group "${head}${id_lo}${id_hi}")
  math(EXPR odd "${bytes} % 2")
  if(bytes EQUAL 0 OR odd)
    message(FATAL_ERROR "${ICO}: image ${i} is empty or of odd size; raw blocks hold whole words")
  endif()
  math(EXPR at "${offset} * 2")
  math(EXPR len "${bytes} * 2")
  string(SUBSTRING "${hex}" ${at} ${len} image)
  words(data "${image}")
  string(APPEND images "\n${id} 3 // RT_ICON\nBEGIN\n${data}\nEND\n")
endforeach()
list(JOIN group "" group)
words(data "${group}")
string(APPEND rc "\n1 14 // RT_GROUP_ICON\nBEGIN\n${data}\nEND\n${images}")
file(WRITE "${OUT}" "${rc}")
