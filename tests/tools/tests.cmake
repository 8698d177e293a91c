# The front ends' tests also install the build into a scratch prefix and run
# the installed programs, and read the manual pages against the programs' help.
if(TARGET test_tools)
  add_dependencies(test_tools vesnokat vesnokat-log vesnokat-sim vesnokat-skim)
  target_compile_definitions(test_tools PRIVATE
    VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>"
    VK_SKIM_PATH="$<TARGET_FILE:vesnokat-skim>"
    VK_CMAKE_COMMAND="${CMAKE_COMMAND}")
endif()
