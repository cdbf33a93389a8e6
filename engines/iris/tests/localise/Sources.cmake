# Localisation tests and the synthetic eye generator, part of iris_tests.
target_sources(iris_tests PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/SyntheticEye.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/SyntheticEyeTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/LocalisationTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/LocalisationKernelsTest.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/EyeFinderTest.cpp"
)
target_include_directories(iris_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
