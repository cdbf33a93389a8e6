# The client folder that `cmake --install` makes, laid out as a station has it:
#   bin/            the programs and the shared libraries, each finding the
#                   others beside it (RUNPATH $ORIGIN)
#   include/        the C interface's headers
#   lib/pkgconfig/  CorvanaBridge.pc;  lib/cmake/CorvanaBridge/  its package
#   java/           CorvanaJni.jar
#   config/6_0/     the framework configuration (WTRN_COMMON_DIR = the folder)
#   scripts/        the face module's command scripts
#   data/           the fingerprint engine's score-curve tables
#   jre             a link to the Java runtime the build used
#   logs/           the framework's log files (created at first use)
#   doc/c, doc/java the HTML references of the C interface and the Java
#                   binding (when doxygen and javadoc were found; CorvanaBridge/doc)

set(station_programs updagent launcher face-adaptation)
set(station_libraries CvaCore Corvana CorvanaBridge CorvanaJni CvaFace CvaIris CvaImage CvaFinger CldVoltra
    Orlec2007 Fylgor7 FylRqF7 Fylgor6T Fylgor6_RqF66 FylgorSlapSegm telvasvc MirsaErr NuvxFaceQuality CldImqCva
    platform_loadguard)
set(station_installed)
foreach(target IN LISTS station_programs station_libraries)
  if(TARGET ${target})
    list(APPEND station_installed ${target})
  endif()
endforeach()
install(TARGETS ${station_installed} RUNTIME DESTINATION bin LIBRARY DESTINATION bin)

install(FILES CorvanaBridge/include/CorvanaBridge.h CorvanaBridge/include/CorvanaBridgeConstants.h
        DESTINATION include)

get_target_property(CORVANA_BRIDGE_VERSION CorvanaBridge VERSION)
get_target_property(CORVANA_BRIDGE_SOVERSION CorvanaBridge SOVERSION)
# The package files find the client folder from where they lie, so that the
# folder can be moved.
configure_file(cmake/CorvanaBridge.pc.in ${CMAKE_BINARY_DIR}/install/CorvanaBridge.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/CorvanaBridge.pc DESTINATION lib/pkgconfig)
configure_file(cmake/CorvanaBridgeConfig.cmake.in ${CMAKE_BINARY_DIR}/install/CorvanaBridgeConfig.cmake @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/CorvanaBridgeConfig.cmake DESTINATION lib/cmake/CorvanaBridge)

if(TARGET CorvanaJniJar)
  get_target_property(station_jar CorvanaJniJar JAR_FILE)
  install(FILES ${station_jar} DESTINATION java)
endif()

# The configuration: Corvana.dat names its files relative to the client
# folder, so the folder can be moved.
install(FILES config/6_0/Corvana.dat config/6_0/multipass.xml config/6_0/storage.xml
        config/6_0/templateGeneration.xml config/6_0/fingerQuality.ini config/6_0/irisQuality.ini
        DESTINATION config/6_0)
install(DIRECTORY config/6_0/scoreMapping DESTINATION config/6_0)
install(DIRECTORY framework/scripts/ DESTINATION scripts)
install(DIRECTORY engines/finger7/data/score-curves DESTINATION data)
# The iris engine reads its quality calibration tables beside its library.
install(DIRECTORY engines/iris/quality/ DESTINATION bin/orlec-quality)

# The launcher loads jre/lib/server/libjvm.so from the client folder.
if(DEFINED ENV{JAVA_HOME})
  set(station_jre "$ENV{JAVA_HOME}")
elseif(EXISTS /usr/lib/jvm/default-java)
  set(station_jre /usr/lib/jvm/default-java)
endif()
if(station_jre)
  install(CODE "
    if(NOT EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/jre\")
      file(CREATE_LINK \"${station_jre}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/jre\" SYMBOLIC)
    endif()")
endif()
