# station_unity_per_source_revision(<target>...)
# Each source of these targets defines its own revision text `revisionC` at
# namespace scope, which the throwing macros pass on. In a unity batch each
# source's `revisionC` is renamed to one of its own (revisionC_<source id>),
# so every source keeps its own text.
function(station_unity_per_source_revision)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD_UNIQUE_ID STATION_UNITY_SOURCE_ID
      UNITY_BUILD_CODE_BEFORE_INCLUDE
        "#define STATION_UNITY_PASTE_(a, b) a##_##b\n#define STATION_UNITY_PASTE(a, b) STATION_UNITY_PASTE_(a, b)\n#define revisionC STATION_UNITY_PASTE(revisionC, STATION_UNITY_SOURCE_ID)"
      UNITY_BUILD_CODE_AFTER_INCLUDE
        "#undef revisionC\n#undef STATION_UNITY_PASTE\n#undef STATION_UNITY_PASTE_")
  endforeach()
endfunction()
