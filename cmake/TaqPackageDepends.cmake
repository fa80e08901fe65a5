# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). Computes the package's Depends in
# one place: the packages of the shared libraries the executable links, found by
# dpkg-shlibdeps, and what the program loads at run time (CPACK_TAQ_RUNTIME_DEPENDS: plugins,
# the font), each package named once. dpkg-shlibdeps lists a library only when the program uses
# its symbols, so whether a run-time package (libqt6svg6) is also linked depends on the build.
cmake_policy(SET CMP0057 NEW) # IN_LIST
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

# dpkg-shlibdeps wants a debian/control beside it; a folder of its own per run of cpack.
string(RANDOM LENGTH 12 run)
set(work "${CPACK_TAQ_WORK_DIR}-${run}")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O "${CPACK_TAQ_EXECUTABLE}"
    WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_error RESULT_VARIABLE shlibdeps_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work}")
if(NOT shlibdeps_result EQUAL 0 OR NOT shlibdeps MATCHES "Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps ${CPACK_TAQ_EXECUTABLE} failed: ${shlibdeps_error}")
endif()

string(REGEX REPLACE "^.*Depends=" "" shlibdeps "${shlibdeps}")
string(REPLACE ", " ";" taq_depends "${shlibdeps}")
set(taq_depends_names)
foreach(dependency IN LISTS taq_depends)
    string(REGEX REPLACE "[ (].*" "" name "${dependency}")
    list(APPEND taq_depends_names ${name})
endforeach()
foreach(needed IN LISTS CPACK_TAQ_RUNTIME_DEPENDS)
    if(NOT needed IN_LIST taq_depends_names)
        list(APPEND taq_depends ${needed})
    endif()
endforeach()
list(SORT taq_depends)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${taq_depends}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
