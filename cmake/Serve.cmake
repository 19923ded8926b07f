# sensorctl serve: the settings page over HTTP (cpp-httplib) with a JSON API (nlohmann-json, which all
# of sensorctl uses); and sensorctl onvif, the ONVIF adapter behind the same HTTP library, built with
# serve.
#
# SENSORCTL_SERVE is ON, OFF or AUTO. ON needs the HTTP package and stops the configuration without
# it; AUTO builds serve when it is found for the target and leaves it out otherwise. A native
# build defaults to ON, a cross build to AUTO: Debian's cross set-up rarely has the target's
# libcpp-httplib-dev, and sensorctl is complete without serve.
if(CMAKE_CROSSCOMPILING)
  set(_serve_default AUTO)
else()
  set(_serve_default ON)
endif()
set(SENSORCTL_SERVE ${_serve_default} CACHE STRING "Build sensorctl serve: ON, OFF or AUTO")
set_property(CACHE SENSORCTL_SERVE PROPERTY STRINGS ON OFF AUTO)

set(SENSORCTL_SERVE_BUILT OFF)
if(NOT SENSORCTL_SERVE STREQUAL "OFF")
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  endif()
  if(HTTPLIB_FOUND)
    set(SENSORCTL_SERVE_BUILT ON)
  elseif(SENSORCTL_SERVE STREQUAL "ON")
    message(FATAL_ERROR "sensorctl serve needs the Debian package libcpp-httplib-dev "
                        "(make deps installs it), or configure with -DSENSORCTL_SERVE=OFF")
  else()
    message(STATUS "sensorctl serve left out: libcpp-httplib-dev not found for the target")
  endif()
endif()

if(SENSORCTL_SERVE_BUILT AND TARGET sensorctl)
  message(STATUS "sensorctl serve: built")
  # The page's files become byte arrays in the binary, so serve needs nothing beside it at run time.
  file(GLOB SERVE_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/sensorctl/serve/page/*)
  set(SERVE_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/ServeAssets.cpp)
  # A list would be split into several arguments on the way to the script: pass it joined by "|".
  string(REPLACE ";" "|" _serve_page_list "${SERVE_PAGE_FILES}")
  add_custom_command(
    OUTPUT ${SERVE_ASSETS_CPP}
    COMMAND ${CMAKE_COMMAND} -DOUT=${SERVE_ASSETS_CPP} "-DFILES=${_serve_page_list}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${SERVE_PAGE_FILES} ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Embedding the settings page"
    VERBATIM)
  file(GLOB SERVE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/sensorctl/serve/*.cpp)
  target_sources(sensorctl PRIVATE ${SERVE_SOURCES} ${SERVE_ASSETS_CPP})
  target_compile_definitions(sensorctl PRIVATE SENSORCTL_SERVE=1)
  target_link_libraries(sensorctl PRIVATE PkgConfig::HTTPLIB)
endif()

set(SENSORCTL_ONVIF_BUILT OFF)
# sensorctl takes the adapter's objects themselves: it links the controller's internal static
# library, so it must not load libsensorcontroller.so beside it.
if(SENSORCTL_SERVE_BUILT AND TARGET sensorctl AND TARGET sensoronvifobjects)
  message(STATUS "sensorctl onvif: built")
  set(SENSORCTL_ONVIF_BUILT ON)
  file(GLOB ONVIF_COMMAND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/sensorctl/onvif/*.cpp)
  target_sources(sensorctl PRIVATE ${ONVIF_COMMAND_SOURCES} $<TARGET_OBJECTS:sensoronvifobjects>)
  target_include_directories(sensorctl PRIVATE ${CMAKE_SOURCE_DIR}/onvif/include)
  # The adapter's objects need what its library links: nettle for the token digest.
  target_link_libraries(sensorctl PRIVATE ${NETTLE_LIBRARY})
  target_compile_definitions(sensorctl PRIVATE SENSORCTL_ONVIF=1)
endif()
