# taq_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS label ...] [TIMEOUT seconds])
# Builds one QtTest executable and registers it with CTest; it runs on the offscreen
# platform so no display is needed. Its XDG folders lie in the build folder, so no test ever
# writes into the user's own settings (the autorun entry, the data folder).
# A test that starts the real program or the local service carries the label e2e, so that a
# run can leave those out (ctest -LE e2e).
function(taq_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS} taq_warnings)
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-home/cache;TAQ_PROGRAM_DIR=${TAQ_PROGRAM_DIR};TAQ_SOURCE_DIR=${CMAKE_SOURCE_DIR};TAQ_BINARY_DIR=${CMAKE_BINARY_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    add_dependencies(${T_NAME} taq_resources)
endfunction()
