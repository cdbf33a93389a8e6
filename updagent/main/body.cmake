# The service body (`runService`) and its restart guard; included by the root
# package's CMakeLists.txt, which links it into `updagent_main`.
add_library(updagent_body STATIC ${CMAKE_CURRENT_LIST_DIR}/src/service_body.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/packet_service_hooks.cpp)
target_include_directories(updagent_body PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(updagent_body
  PUBLIC updagent_errs updagent_win_svc
  PRIVATE updagent_applogger updagent_arvoserver updagent_arvoservice updagent_clientinfo updagent_config updagent_constant updagent_customhttpclient updagent_endpoint
          updagent_format updagent_networkmonitor updagent_arvoclient updagent_tq_enrollment_sync updagent_stationinfo updagent_updater)
if(TARGET updagent_main)
  target_link_libraries(updagent_main PUBLIC updagent_body)
endif()

station_add_test(updagent_main_body_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/service_body_test.cpp
  LIBS updagent_body updagent_applogger updagent_config updagent_endpoint updagent_testsupport)

find_package(PkgConfig REQUIRED)
pkg_check_modules(BODY_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# `updagent daemon` under the service manager runs this body.
station_add_test(updagent_main_daemon_body_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/daemon_body_test.cpp
  LIBS platform_svc_testing PkgConfig::BODY_HTTPLIB)
target_include_directories(updagent_main_daemon_body_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
add_dependencies(updagent_main_daemon_body_tests updagent)
target_compile_definitions(updagent_main_daemon_body_tests PRIVATE UPDAGENT_PATH="$<TARGET_FILE:updagent>")

# The local API's packet routes over a real packet folder and the real packet
# module; a binary of its own, since the module keeps one facade per process.
station_add_test(updagent_main_packet_api_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/packet_api_test.cpp
  LIBS updagent_body updagent_arvoserver updagent_arvoservice updagent_arvostore updagent_applogger
       updagent_arvoclient updagent_arvoclient_testserver updagent_customhttpclient updagent_format
       updagent_tq_enrollment_sync updagent_tq_process updagent_tq_ps updagent_tq_logger updagent_testsupport
       PkgConfig::BODY_HTTPLIB)
target_include_directories(updagent_main_packet_api_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src
  ${PROJECT_SOURCE_DIR}/updagent/tq_enrollment_sync/tests)
