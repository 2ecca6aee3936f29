# Resources carried in a library (or program) itself: the resource script is
# compiled by ombrix_rescomp (syntax at the top of wince/tools/rescomp/rescomp.cc)
# into one blob, which an assembler .incbin places into the ELF section
# ".wince_rsrc" of the target. The stand-in's module loader reads that section
# from the file, also for libraries loaded as data files.
#
#   ombrix_add_resources(<target> <script>)
# for a shared library, a module library or a program (the section of an
# object in a static library would not reach the file that is loaded).
function(ombrix_add_resources target script)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
    message(FATAL_ERROR "ombrix_add_resources: ${target} is a ${type}")
  endif()
  get_property(done TARGET ${target} PROPERTY OMBRIX_RESOURCES SET)
  if(done)
    message(FATAL_ERROR "ombrix_add_resources: ${target} has resources already")
  endif()
  set_property(TARGET ${target} PROPERTY OMBRIX_RESOURCES ${script})
  get_filename_component(script_path ${script} ABSOLUTE)
  set(blob ${CMAKE_CURRENT_BINARY_DIR}/${target}.rsrc)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_rsrc.cc)
  add_custom_command(
    OUTPUT ${blob}
    COMMAND ombrix_rescomp ${script_path} ${blob} ${blob}.d
    DEPENDS ombrix_rescomp ${script_path}
    DEPFILE ${blob}.d
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  file(CONFIGURE OUTPUT ${source} CONTENT
"// Resources of ${target}, compiled from ${script}.
__asm__(\".section .wince_rsrc,\\\"a\\\",@progbits\\n.balign 4\\n.incbin \\\"${blob}\\\"\\n.previous\\n\");
" @ONLY)
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${blob})
  target_sources(${target} PRIVATE ${source})
endfunction()
