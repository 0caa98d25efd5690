# kestrova_add_test(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>] [LABELS <labels...>])
#
# Builds a GoogleTest executable linked with the shared test main (which creates a
# QApplication, offscreen unless told otherwise) and registers each test case with ctest.
include(GoogleTest)

function(kestrova_add_test name)
    cmake_parse_arguments(KT "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${KT_SOURCES})
    target_link_libraries(${name} PRIVATE kestrova_testmain ${KT_LIBS})
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
    if(NOT KT_TIMEOUT)
        set(KT_TIMEOUT 120)
    endif()
    set(env QT_QPA_PLATFORM=offscreen ${KT_ENV})
    # Keep the list one property value: escape its separators.
    string(REPLACE ";" "\\;" env "${env}")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${KT_TIMEOUT} LABELS "${KT_LABELS}")
endfunction()
