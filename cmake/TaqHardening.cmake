# The hardening flags a distribution builds with, for every target: a position-independent
# executable, stack protection, read-only relocations bound at start, and the checked variants
# of the C library's string and memory functions. Those need optimisation, so Debug builds go
# without them, and so do sanitizer builds, whose own checks cover the same ground.
option(TAQ_HARDENING "Build with a distribution's hardening flags" ON)
# True (a generator expression) in the configurations built with _FORTIFY_SOURCE.
set(TAQ_FORTIFIED_BUILD "$<AND:$<BOOL:${TAQ_HARDENING}>,$<NOT:$<BOOL:${TAQ_SANITIZE}>>,$<NOT:$<BOOL:${TAQ_FUZZ}>>,\
$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>")
if(NOT TAQ_HARDENING)
    return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)
# Undefined first: some compilers define their own level.
add_compile_options("$<${TAQ_FORTIFIED_BUILD}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
