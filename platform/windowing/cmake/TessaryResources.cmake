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

# tessary_add_resource_constants(target script): writes the CONSTANTS of the
# resource script as SCRIPT_constants.h (constexpr uint16_t, one per name)
# and makes it reachable from target and its users, so that the program's
# code and its tests use the numbers under the names the script gives them.
function(tessary_add_resource_constants target script)
  get_filename_component(script_path "${script}" ABSOLUTE)
  get_filename_component(script_name "${script}" NAME_WE)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}_constants")
  set(generated "${folder}/${script_name}_constants.h")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND tessary_rcgen --constants "${script_path}" "${generated}"
    DEPENDS tessary_rcgen "${script_path}"
    COMMENT "Resource constants of ${target} from ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
  target_include_directories(${target} PUBLIC "${folder}")
endfunction()
