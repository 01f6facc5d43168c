# kalvoro_add_qt_test(NAME LIBRARIES...): a QtTest program NAME.cpp beside the calling
# CMakeLists, run by CTest on the offscreen platform so it needs no display.
#
# Parsing the Qt headers is most of each test's compile time, so the Qt tests of a folder
# share one precompiled header of them (one per folder, since QtTest defines the folder's
# build path for each).
function(kalvoro_add_qt_test name)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  string(MAKE_C_IDENTIFIER "${CMAKE_CURRENT_SOURCE_DIR}" folder)
  set(headers kalvoro_qt_test_headers_${folder})
  if(NOT TARGET ${headers})
    add_library(${headers} OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(${headers} PRIVATE Qt6::Test Qt6::Widgets kalvoro_warnings)
    target_precompile_headers(${headers} PRIVATE <QtTest> <QtWidgets>)
  endif()
  add_executable(${name} ${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARGN} kalvoro_toolkit_test_main Qt6::Test kalvoro_warnings)
  target_precompile_headers(${name} REUSE_FROM ${headers})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
