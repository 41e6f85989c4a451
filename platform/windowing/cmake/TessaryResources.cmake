# tessary_add_resources(target script): checks the resource script at build
# time and compiles it into target (an executable), where the layer finds
# its resources by name.
function(tessary_add_resources target script)
  get_filename_component(script_path "${script}" ABSOLUTE)
  get_filename_component(script_name "${script}" NAME_WE)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_${script_name}_resources.cpp")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND tessary_rcgen "${script_path}" "${generated}"
    DEPENDS tessary_rcgen "${script_path}"
    COMMENT "Resources of ${target} from ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
endfunction()
