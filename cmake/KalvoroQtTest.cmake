# kalvoro_add_qt_test(NAME LIBRARIES...): a QtTest program NAME.cpp beside the calling
# CMakeLists, run by CTest on the offscreen platform so it needs no display.
function(kalvoro_add_qt_test name)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(${name} ${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARGN} kalvoro_toolkit_test_main Qt6::Test kalvoro_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
