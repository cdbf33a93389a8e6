# The shipped programs and every library (the static ones are compiled into
# the shipped ones) name their sources relative to the checkout: __FILE__,
# std::source_location and the debug information carry "core/src/File.cpp",
# not the checkout's absolute path. Test programs keep absolute names: they
# find their fixtures beside their own source file.
function(station_targets_below directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    station_targets_below(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

set(station_prefix_maps "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${CMAKE_BINARY_DIR}" station_build_inside)
if(NOT station_build_inside)
  list(APPEND station_prefix_maps "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/")
endif()
station_targets_below(${CMAKE_SOURCE_DIR} station_all_targets)
foreach(target IN LISTS station_all_targets)
  get_target_property(type ${target} TYPE)
  if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$" OR target IN_LIST station_programs)
    target_compile_options(${target} PRIVATE ${station_prefix_maps})
  endif()
endforeach()
