# The log tests run vesnokat-log as well as the simulator.
foreach(t test_log test_tools)
  if(TARGET ${t})
    add_dependencies(${t} vesnokat-log)
    target_compile_definitions(${t} PRIVATE VK_LOG_TOOL_PATH="$<TARGET_FILE:vesnokat-log>")
  endif()
endforeach()
