# The COM test double of the window e2e tests (see shell_double.cpp), a DLL beside the other
# Windows fixtures.
if(WIN32)
  add_library(shell_double SHARED shell_double.cpp shell_double.def)
  target_include_directories(shell_double PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(shell_double PRIVATE ole32 oleaut32 uuid user32)
  target_link_options(shell_double PRIVATE -static -static-libgcc -static-libstdc++ -s)
  set_target_properties(shell_double PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY
                                                          ${CMAKE_BINARY_DIR}/wine)
endif()
