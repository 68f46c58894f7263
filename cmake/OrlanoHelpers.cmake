# orlano_add_test(NAME SOURCES... LIBS... [ENV var=value...])
# One GoogleTest executable per unit, run from its own source folder so that
# golden files can be found with relative paths.
function(orlano_add_test name)
    if(NOT ORLANO_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    # NO_PRETTY_VALUES: a case is named by its index or its table's name, never by its printed
    # value, which for a struct without a printer is its raw bytes and changes on every run.
    gtest_discover_tests(${name}
        NO_PRETTY_VALUES
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
        PROPERTIES ENVIRONMENT "${T_ENV}"
        DISCOVERY_TIMEOUT 60)
endfunction()

# orlano_add_fuzzer(NAME SOURCES... LIBS... SEEDS dir)
# Builds fuzzers/NAME and copies the seed corpus beside it as fuzzers/NAME.seeds.
function(orlano_add_fuzzer name)
    if(NOT ORLANO_FUZZ)
        return()
    endif()
    cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    if(F_SEEDS)
        file(COPY ${F_SEEDS}/ DESTINATION ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds)
    endif()
endfunction()

# orlano_add_gui_test(NAME SOURCES... LIBS...): a Qt Test program on real
# widgets under the offscreen platform, run from its folder's tests/, with
# ORLANO_SCREENSHOT_DIR naming the build folder for pictures it leaves.
function(orlano_add_gui_test name)
    if(NOT ORLANO_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    target_compile_definitions(${name} PRIVATE ORLANO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT 120)
endfunction()
