# The free-port helper, the program environment and the quiet preferences, for the tests and for the
# benchmarks that start programs (release builds leave the tests out, and the benchmarks take the
# program harness of tests/e2e/controller on its own).
if(NOT TARGET vistaro_programsupport)
  add_library(vistaro_programsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/FreePort.cpp ${CMAKE_CURRENT_LIST_DIR}/FreePort.h
              ${CMAKE_CURRENT_LIST_DIR}/ProgramSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/ProgramSupport.h)
  vistaro_defaults(vistaro_programsupport)
  target_include_directories(vistaro_programsupport PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(vistaro_programsupport PUBLIC Qt6::Network)
  target_compile_definitions(vistaro_programsupport PRIVATE VISTARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
