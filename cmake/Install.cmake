# Install rules: libraries, exported and platform headers, pkg-config files and the CMake package.
#
# Layout under the prefix:
#   lib/libsensorcontroller.so.1 (soname; .so.1.0 the file),
#     lib/libhostplatform.so                                     component "runtime"
#   lib/libsensorcontroller.so (the development link),
#     include/sensorcontroller/*.h (include/, platform/isp.h,
#     platform/host/*.h), lib/pkgconfig/sensorcontroller.pc,
#     lib/cmake/sensorcontroller/                                component "development"
#   lib/libispsim.so, include/sensorcontroller/ispsim/ispsim.h,
#     lib/pkgconfig/sensorcontroller-ispsim.pc                   component "simulator"
#   bin/sensorctl, share/sensorcontroller/device/ (the sample
#     device it starts from)                                     component "sensorctl", installed
#                                                                only when asked for
# A host includes <ISensorController.h> (the header folder is on its include path) or
# <sensorcontroller/ISensorController.h> (the prefix's include folder is too).
# The simulator is installed for off-device hosts and tests only: a camera build links the
# vendor's ISP library, which defines ia_ioctrl_v2 in its place.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SENSOR_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/sensorcontroller)
set(SENSOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/sensorcontroller)

# The targets name source-tree folders, TinyXML's header folder and the build machine's TinyXML
# path in their usage requirements. An installed consumer sees the prefix's header folder instead
# (no installed header includes tinyxml.h) and finds TinyXML for itself, so those entries are kept
# for the build tree only.
function(_sensor_install_usage target)
  set(includes "")
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(dirs)
    foreach(dir IN LISTS dirs)
      if(dir MATCHES "^\\$<")
        list(APPEND includes "${dir}")
      else()
        list(APPEND includes "$<BUILD_INTERFACE:${dir}>")
      endif()
    endforeach()
  endif()
  foreach(dir IN LISTS ARGN)
    list(APPEND includes "$<INSTALL_INTERFACE:${dir}>")
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${includes}")

  set(links "")
  get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  if(libs)
    foreach(lib IN LISTS libs)
      if(TINYXML_LIBRARY AND lib STREQUAL TINYXML_LIBRARY)
        list(APPEND links "$<BUILD_INTERFACE:${lib}>" "$<INSTALL_INTERFACE:sensorcontroller::tinyxml>")
      else()
        list(APPEND links "${lib}")
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${links}")
  endif()
endfunction()

_sensor_install_usage(hostplatform ${SENSOR_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR})
_sensor_install_usage(sensorcontroller ${SENSOR_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR})
_sensor_install_usage(ispsim ${SENSOR_INSTALL_INCLUDEDIR} ${SENSOR_INSTALL_INCLUDEDIR}/ispsim)

# Installed libraries carry no run path: they sit in the system's library folder, and a host that
# installs them elsewhere names that folder itself, as Debian packages expect.
install(TARGETS sensorcontroller hostplatform EXPORT sensorcontrollerTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(TARGETS ispsim EXPORT sensorcontrollerIspsimTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulator
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulator
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator)

# Headers: the exported ones and every platform declaration they reach (the ISP entry and the
# host classes), flat in one folder because they include each other by plain name.
file(GLOB SENSOR_EXPORTED_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/include/*.h ${CMAKE_SOURCE_DIR}/platform/isp.h ${CMAKE_SOURCE_DIR}/platform/host/*.h)
install(FILES ${SENSOR_EXPORTED_HEADERS} DESTINATION ${SENSOR_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/platform/ispsim/ispsim.h DESTINATION ${SENSOR_INSTALL_INCLUDEDIR}/ispsim
  COMPONENT simulator)

# pkg-config files locate the prefix from their own folder, so a prefix given to
# `cmake --install --prefix` or moved afterwards still works.
file(RELATIVE_PATH SENSOR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" SENSOR_PC_TO_PREFIX "${SENSOR_PC_TO_PREFIX}")
set(SENSOR_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(SENSOR_PC_INCLUDEDIR ${SENSOR_INSTALL_INCLUDEDIR})
set(SENSOR_PC_TOP_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sensorcontroller.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/sensorcontroller.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sensorcontroller-ispsim.pc.in
  ${CMAKE_BINARY_DIR}/pkgconfig/sensorcontroller-ispsim.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/sensorcontroller.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/sensorcontroller-ispsim.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT simulator)

# CMake package: find_package(sensorcontroller CONFIG) gives sensorcontroller::sensorcontroller and
# sensorcontroller::hostplatform; COMPONENTS ispsim adds sensorcontroller::ispsim.
install(EXPORT sensorcontrollerTargets NAMESPACE sensorcontroller::
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT development)
install(EXPORT sensorcontrollerIspsimTargets NAMESPACE sensorcontroller::
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT simulator)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sensorcontrollerConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/sensorcontrollerConfig.cmake INSTALL_DESTINATION ${SENSOR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/sensorcontrollerConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/sensorcontrollerConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/sensorcontrollerConfigVersion.cmake
  DESTINATION ${SENSOR_INSTALL_CMAKEDIR} COMPONENT development)

# The command-line host and the sample device it copies into its device root; not part of a
# default install (cmake --install <build> --component sensorctl).
if(TARGET sensorctl)
  # The installed program finds the prefix's libraries (the simulator, the host platform) through a
  # run path relative to itself, so it runs without LD_LIBRARY_PATH wherever the prefix is moved;
  # the libraries themselves carry none.
  file(RELATIVE_PATH _sensorctl_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(sensorctl PROPERTIES INSTALL_RPATH "$ORIGIN/${_sensorctl_to_lib}")
  install(TARGETS sensorctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sensorctl EXCLUDE_FROM_ALL)
  # The manual page, written by sensorctl itself from the tables its --help prints. A cross build
  # makes it only when it can run the target's program (an emulator).
  if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    set(SENSORCTL_MANUAL ${CMAKE_BINARY_DIR}/sensorctl.1)
    add_custom_command(OUTPUT ${SENSORCTL_MANUAL}
      COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:sensorctl> --manual-page > ${SENSORCTL_MANUAL}
      DEPENDS sensorctl VERBATIM)
    add_custom_target(sensorctl_manual ALL DEPENDS ${SENSORCTL_MANUAL})
    install(FILES ${SENSORCTL_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sensorctl EXCLUDE_FROM_ALL)
  endif()
  # The sample data only: the installer's sources beside it are built into sensorctl.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/device/ DESTINATION ${CMAKE_INSTALL_DATADIR}/sensorcontroller/device
    COMPONENT sensorctl EXCLUDE_FROM_ALL PATTERN "*.cpp" EXCLUDE PATTERN "*.h" EXCLUDE)
endif()

# The ONVIF adapter: its library, header, pkg-config file and CMake package; not part of a default
# install (cmake --install <build> --component onvif). A host includes <SensorOnvif.h>.
if(TARGET sensoronvif)
  set(SENSORONVIF_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/sensoronvif)
  set(SENSORONVIF_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/sensoronvif)
  _sensor_install_usage(sensoronvif ${SENSORONVIF_INSTALL_INCLUDEDIR})
  install(TARGETS sensoronvif EXPORT sensoronvifTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT onvif EXCLUDE_FROM_ALL
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT onvif EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/onvif/include/SensorOnvif.h DESTINATION ${SENSORONVIF_INSTALL_INCLUDEDIR}
    COMPONENT onvif EXCLUDE_FROM_ALL)
  set(SENSORONVIF_PC_INCLUDEDIR ${SENSORONVIF_INSTALL_INCLUDEDIR})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/sensoronvif.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/sensoronvif.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/sensoronvif.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT onvif EXCLUDE_FROM_ALL)
  install(EXPORT sensoronvifTargets NAMESPACE sensoronvif:: DESTINATION ${SENSORONVIF_INSTALL_CMAKEDIR}
    COMPONENT onvif EXCLUDE_FROM_ALL)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sensoronvifConfig.cmake.in
    ${CMAKE_BINARY_DIR}/cmake/sensoronvifConfig.cmake INSTALL_DESTINATION ${SENSORONVIF_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/sensoronvifConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/cmake/sensoronvifConfig.cmake ${CMAKE_BINARY_DIR}/cmake/sensoronvifConfigVersion.cmake
    DESTINATION ${SENSORONVIF_INSTALL_CMAKEDIR} COMPONENT onvif EXCLUDE_FROM_ALL)
endif()
