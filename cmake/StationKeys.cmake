# Build-time key settings. A key setting is a key file, named by the CMake
# option <variable> or, when that is empty, by the environment variable of the
# same name. Without either, a development key is made once into
# <build>/keys/<dev name> (folder and file readable by the owner only), so the
# programs of one build agree. Only paths go into the cache and the log; the
# key itself is never printed or cached.
#
# station_key_file(<variable> <dev name> <description> FORMAT HEX|TEXT LENGTH <n>)
#   HEX:  the development key is <n> random bytes as 2n lower-case hexadecimal
#         digits and a line end.
#   TEXT: the development key is <n> printable characters, no line end.
# Sets <variable>_PATH (absolute) in the caller's scope.

# <count> random bytes from the system's random source, as hexadecimal digits.
function(_station_random_hex out count)
  file(READ /dev/urandom bytes LIMIT ${count} HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR wanted "${count} * 2")
  if(NOT digits EQUAL wanted)
    message(FATAL_ERROR "Could not read ${count} random bytes from /dev/urandom")
  endif()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# <count> printable characters; each random byte picks one of 64 letters,
# which has no bias.
function(_station_random_text out count)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")
  _station_random_hex(bytes ${count})
  math(EXPR last "(${count} - 1) * 2")
  set(text "")
  foreach(i RANGE 0 ${last} 2)
    string(SUBSTRING "${bytes}" ${i} 2 byte)
    math(EXPR index "0x${byte} % 64")
    string(SUBSTRING "${alphabet}" ${index} 1 letter)
    string(APPEND text "${letter}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_station_make_dev_key path format length)
  get_filename_component(folder "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  if(format STREQUAL "HEX")
    _station_random_hex(key ${length})
    string(APPEND key "\n")
  elseif(format STREQUAL "TEXT")
    _station_random_text(key ${length})
  else()
    message(FATAL_ERROR "station_key_file: FORMAT must be HEX or TEXT, not '${format}'")
  endif()
  # Made empty and owner-only first, so the key is never readable by others.
  file(WRITE "${path}" "")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE "${path}" "${key}")
  message(STATUS "Made a development key file: ${path}")
endfunction()

function(station_key_file variable devName description)
  cmake_parse_arguments(ARG "" "FORMAT;LENGTH" "" ${ARGN})
  if(NOT ARG_FORMAT OR NOT ARG_LENGTH)
    message(FATAL_ERROR "station_key_file(${variable}): FORMAT and LENGTH are needed")
  endif()
  set(${variable} "" CACHE FILEPATH "${description}")
  if(${variable})
    set(path "${${variable}}")
  elseif(NOT "$ENV{${variable}}" STREQUAL "")
    set(path "$ENV{${variable}}")
  else()
    set(path "${CMAKE_BINARY_DIR}/keys/${devName}")
    if(NOT EXISTS "${path}")
      _station_make_dev_key("${path}" ${ARG_FORMAT} ${ARG_LENGTH})
    endif()
  endif()
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${variable}: no key file at ${path} (an absolute path is needed)")
  endif()
  set(${variable}_PATH "${path}" PARENT_SCOPE)
endfunction()
