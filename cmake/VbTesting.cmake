# vb_add_test(<name> SOURCES <files...> [LIBS <targets...>])
#
# Builds a Qt Test executable <name>, links Qt6::Test, vb_testsupport and LIBS,
# and registers it with CTest. Tests run offscreen with their own XDG folders
# below the build tree, so they never see the real user's settings or data.
# VB_TEST_DATA_DIR names the fixture folder tests/data in the source tree.

set(VB_TEST_TMP_DIR "${CMAKE_BINARY_DIR}/test-tmp")
file(MAKE_DIRECTORY "${VB_TEST_TMP_DIR}/runtime" "${VB_TEST_TMP_DIR}/config"
     "${VB_TEST_TMP_DIR}/data" "${VB_TEST_TMP_DIR}/cache")
# Qt ignores a runtime folder that others can read.
file(CHMOD "${VB_TEST_TMP_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(vb_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBS")
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "vb_add_test(${name}): SOURCES is required")
    endif()

    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test vb_testsupport ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE VB_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")

    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${VB_TEST_TMP_DIR}/runtime;XDG_CONFIG_HOME=${VB_TEST_TMP_DIR}/config;XDG_DATA_HOME=${VB_TEST_TMP_DIR}/data;XDG_CACHE_HOME=${VB_TEST_TMP_DIR}/cache")
endfunction()
