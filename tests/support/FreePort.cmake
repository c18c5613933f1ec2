# The free-port helper, for the tests and for the benchmarks that start programs (release builds leave
# the tests out, and the benchmarks take the program harness of tests/e2e/controller on its own).
if(NOT TARGET vistaro_freeport)
  add_library(vistaro_freeport STATIC ${CMAKE_CURRENT_LIST_DIR}/FreePort.cpp ${CMAKE_CURRENT_LIST_DIR}/FreePort.h)
  vistaro_defaults(vistaro_freeport)
  target_include_directories(vistaro_freeport PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(vistaro_freeport PUBLIC Qt6::Network)
endif()
