# Cross toolchain for the STM32F103VC: Debian's gcc-arm-none-eabi with newlib-nano.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
# No start-up code or linker script exists yet when CMake probes the compilers.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)

set(QORAX_CPU_FLAGS "-mcpu=cortex-m3 -mthumb -mfloat-abi=soft")
set(QORAX_SECTION_FLAGS "-ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${QORAX_CPU_FLAGS} ${QORAX_SECTION_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT
    "${QORAX_CPU_FLAGS} ${QORAX_SECTION_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "${QORAX_CPU_FLAGS}")
# newlib-nano with floating-point printf: the windows format floats. The firmware's
# syscalls supply the reentrant write/read/close/lseek/sbrk hooks; libnosys the rest stdio
# and abort need at link time (fstat, isatty, _exit, kill, getpid).
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "${QORAX_CPU_FLAGS} --specs=nano.specs --specs=nosys.specs -u _printf_float -Wl,--gc-sections")

# Programs come from the host, headers and libraries only from the cross toolchain.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
