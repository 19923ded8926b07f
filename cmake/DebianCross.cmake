# Shared part of the Debian cross toolchain files: compilers, multiarch search paths, qemu emulator.
# The including file sets SENSOR_CROSS_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${SENSOR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SENSOR_CROSS_TRIPLE}-g++)
find_program(SENSOR_CROSS_STRIP ${SENSOR_CROSS_TRIPLE}-strip)
if(SENSOR_CROSS_STRIP)
  set(CMAKE_STRIP ${SENSOR_CROSS_STRIP} CACHE FILEPATH "strip for the target")
endif()

# Debian keeps the target's libraries (TinyXML, GoogleTest, libstdc++) in /usr/lib/<triple>, its
# CMake package configs in /usr/lib/<triple>/cmake and its headers in /usr/include; the cross
# compiler's own C library lives in /usr/<triple>. Naming the architecture makes every find_*
# call look in the target's folders.
set(CMAKE_LIBRARY_ARCHITECTURE ${SENSOR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${SENSOR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Search the target folders first, then the machine's (for /usr/include and /usr/lib/<triple>).
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Never pick up a library of the build machine by mistake.
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE _sensor_host_multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(_sensor_host_multiarch AND NOT _sensor_host_multiarch STREQUAL SENSOR_CROSS_TRIPLE)
  list(APPEND CMAKE_IGNORE_PATH /usr/lib/${_sensor_host_multiarch} /lib/${_sensor_host_multiarch})
endif()

# pkg-config answers for the target, not for the build machine.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${SENSOR_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")

# ctest and add_test run target programs through qemu. -L makes the emulated program start with
# the cross C library's loader (/usr/<triple>/lib); LD_LIBRARY_PATH makes it take libc, libstdc++
# and libgcc_s from the same folder. Without it the loader finds the multiarch libc6:<arch> that
# libtinyxml-dev:<arch> pulls in, a different glibc build from the loader, and the first
# pthread_create crashes. TinyXML and the project's own libraries still come from the multiarch
# folder and the build tree.
string(REGEX REPLACE "-.*" "" _sensor_qemu_arch ${SENSOR_CROSS_TRIPLE})
if(_sensor_qemu_arch STREQUAL "aarch64")
  set(_sensor_qemu qemu-aarch64)
else()
  set(_sensor_qemu qemu-arm)
endif()
find_program(SENSOR_QEMU ${_sensor_qemu})
if(SENSOR_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SENSOR_QEMU} -L /usr/${SENSOR_CROSS_TRIPLE}
      -E LD_LIBRARY_PATH=/usr/${SENSOR_CROSS_TRIPLE}/lib)
endif()
