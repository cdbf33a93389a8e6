# Eye localisation, iris extraction and the overlay: kernels in orlec_engine,
# their exports in Orlec2007.
target_sources(orlec_engine PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/BoundaryTrace.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/CircleFinder.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/CircleSearch.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/DarkBlobs.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/EyeFinder.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/EyeGeometry.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/EyelidSearch.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/FinderImages.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/FinderVariant.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/IrisSampling.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/Occlusion.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/Pipeline.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/PolarCircleFit.cpp"
)
target_include_directories(orlec_engine PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_sources(Orlec2007 PRIVATE "${CMAKE_CURRENT_LIST_DIR}/LocalisationExports.cpp")
