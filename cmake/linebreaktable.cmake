# The line-break class table of the platform layer, generated at build time
# from the Unicode line-break property file of Debian's unicode-data package
# by ombrix_linebreaktable (tools/linebreaktable), into the generated header
# "common/i18n/internal/linebreaktable.h".
set(OMBRIX_LINEBREAK_FILE /usr/share/unicode/LineBreak.txt CACHE FILEPATH
    "The Unicode line-break property file (package unicode-data)")
if(NOT EXISTS ${OMBRIX_LINEBREAK_FILE})
  message(FATAL_ERROR "${OMBRIX_LINEBREAK_FILE} is missing: install unicode-data (scripts/setup.sh)")
endif()
add_executable(ombrix_linebreaktable
  ${PROJECT_SOURCE_DIR}/tools/linebreaktable/linebreaktable.cc
  ${PROJECT_SOURCE_DIR}/common/i18n/internal/linebreakpacking.cc)
target_include_directories(ombrix_linebreaktable PRIVATE ${PROJECT_SOURCE_DIR})
if(OMBRIX_FUZZ)
  # A host tool: no coverage callbacks to link.
  target_compile_options(ombrix_linebreaktable PRIVATE -fno-sanitize=fuzzer-no-link)
endif()
set(OMBRIX_LINEBREAK_TABLE ${OMBRIX_GENERATED_DIR}/common/i18n/internal/linebreaktable.h)
add_custom_command(
  OUTPUT ${OMBRIX_LINEBREAK_TABLE}
  COMMAND ombrix_linebreaktable ${OMBRIX_LINEBREAK_FILE} ${OMBRIX_LINEBREAK_TABLE}
  DEPENDS ombrix_linebreaktable ${OMBRIX_LINEBREAK_FILE}
  COMMENT "Generating the line-break class table"
  VERBATIM)
target_sources(ombrix_platform PRIVATE ${OMBRIX_LINEBREAK_TABLE})
if(TARGET ombrix_platform_tests)
  target_sources(ombrix_platform_tests PRIVATE ${OMBRIX_LINEBREAK_TABLE})
endif()
