# kestrova_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>]
#                   [TIMEOUT <seconds>] [LABELS <labels...>] [CORE])
#
# Builds a GoogleTest executable linked with the shared test main (which creates a
# QApplication, offscreen unless told otherwise) and registers each test case with ctest.
# CORE: the window-less test main instead (a QCoreApplication, no widgets linked), for
# code that must run without any window.
# Without BUILD_TESTING it adds nothing, so a folder may call it unconditionally; what the
# folder then does with the test target must check if(TARGET <name>).
# ENV variables are set inside the test executable before main runs (ctest's ENVIRONMENT
# property loses all but the first entry on its way through test discovery).
include(GoogleTest)

function(kestrova_add_test name)
    if(NOT BUILD_TESTING)
        return()
    endif()
    cmake_parse_arguments(KT "CORE" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    set(sources ${KT_SOURCES})
    if(KT_ENV)
        set(setters "")
        foreach(entry IN LISTS KT_ENV)
            string(FIND "${entry}" "=" eq)
            string(SUBSTRING "${entry}" 0 ${eq} var)
            math(EXPR start "${eq} + 1")
            string(SUBSTRING "${entry}" ${start} -1 value)
            string(APPEND setters "        setenv(\"${var}\", \"${value}\", 1);\n")
        endforeach()
        set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp)
        file(WRITE ${env_source}.in
            "// Generated: the test's environment, set before main.\n#include <cstdlib>\n"
            "namespace {\nstruct TestEnvironment {\n    TestEnvironment()\n    {\n${setters}    }\n} environment;\n}\n")
        configure_file(${env_source}.in ${env_source} COPYONLY)
        list(APPEND sources ${env_source})
    endif()
    add_executable(${name} ${sources})
    if(KT_CORE)
        target_link_libraries(${name} PRIVATE kestrova_testmain_core ${KT_LIBS})
    else()
        target_link_libraries(${name} PRIVATE kestrova_testmain ${KT_LIBS})
    endif()
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
    if(NOT KT_TIMEOUT)
        set(KT_TIMEOUT 120)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${KT_TIMEOUT} LABELS "${KT_LABELS}")
endfunction()
