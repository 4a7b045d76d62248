# Cross build with Debian's cross compilers, the tests run under qemu-user (or,
# for i386 on amd64, by the kernel itself through the target's loader):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/Croise.cmake -DKROVA_TRIPLET=s390x-linux-gnu \
#         "-DKROVA_EMULATEUR=qemu-s390x;-L;/usr/s390x-linux-gnu"
# (make test-cross ARCH=... gives both).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KROVA_TRIPLET KROVA_EMULATEUR)
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${KROVA_TRIPLET}")
set(CMAKE_C_COMPILER ${KROVA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KROVA_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${KROVA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KROVA_EMULATEUR})
