# Cross build with Debian's cross compilers, the tests run under qemu-user (or,
# for i386 on amd64, by the kernel itself through the target's loader):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/Croise.cmake -DKROVA_TRIPLET=s390x-linux-gnu \
#         -DKROVA_MULTIARCH=s390x-linux-gnu -DKROVA_RACINE=RACINE \
#         "-DKROVA_EMULATEUR=qemu-s390x;-L;/usr/s390x-linux-gnu;-E;LD_LIBRARY_PATH=RACINE/usr/lib/s390x-linux-gnu"
# RACINE holds the target's libraries (libpng, libjpeg, zlib) unpacked from
# their Debian packages; make test-cross ARCH=... makes it and gives all this.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KROVA_TRIPLET KROVA_MULTIARCH KROVA_RACINE KROVA_EMULATEUR)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${KROVA_TRIPLET}")
set(CMAKE_C_COMPILER ${KROVA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KROVA_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KROVA_MULTIARCH})
set(CMAKE_FIND_ROOT_PATH ${KROVA_RACINE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The headers that differ by architecture (jconfig.h, alone there).
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${KROVA_RACINE}/usr/include/${KROVA_MULTIARCH})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${KROVA_RACINE}/usr/include/${KROVA_MULTIARCH})
# The libraries those need (libz for libpng) are found there too.
foreach(genre EXE SHARED MODULE)
  set(CMAKE_${genre}_LINKER_FLAGS_INIT
      "-Wl,-rpath-link,${KROVA_RACINE}/usr/lib/${KROVA_MULTIARCH}:${KROVA_RACINE}/lib/${KROVA_MULTIARCH}")
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KROVA_EMULATEUR})
